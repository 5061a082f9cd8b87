// The sign-in form as plain DOM, so that it shows without waiting for React: the two fields, the
// message of a refused attempt, the button's submitting state and the stand-in's account hint.
import { authCard, errorBoxClass } from './authCard';
import { element } from './dom';
import type { StandInAccount } from './standInAccount';

export interface LoginFormOptions {
  /** The local stand-in's account, shown under the form in builds for a loopback service. */
  accountHint: StandInAccount | null;
  onSubmit(phone: string, password: string): void;
}

export interface LoginForm {
  element: HTMLElement;
  /** Shows `message` above the button; the empty text removes it. */
  showError(message: string): void;
  setSubmitting(submitting: boolean): void;
}

const fieldClass =
  'h-12 w-full rounded-lg border border-gray-700 bg-gray-950 px-4 text-gray-100 placeholder:text-gray-500 focus:outline-none focus:ring-2 focus:ring-blue-500/50';
const captionClass = 'mb-1.5 block text-xs font-medium text-gray-400';
const buttonClass =
  'h-12 w-full rounded-lg bg-blue-600 font-medium text-white transition-colors hover:bg-blue-500 disabled:cursor-not-allowed disabled:opacity-50';

function field(caption: string, attributes: Record<string, string>): [HTMLLabelElement, HTMLInputElement] {
  const input = element('input', { class: fieldClass, ...attributes });
  return [element('label', {}, element('span', { class: captionClass }, caption), input), input];
}

function hintOf(account: StandInAccount | null): HTMLElement | null {
  if (!account) return null;
  const text = `本机测试服务账号：手机号 ${account.phone}，密码 ${account.password}`;
  return element('p', { class: 'mt-4 text-center text-sm text-gray-400' }, text);
}

export function createLoginForm({ accountHint, onSubmit }: LoginFormOptions): LoginForm {
  const [phoneLabel, phone] = field('手机号', {
    type: 'tel',
    inputmode: 'tel',
    autocomplete: 'username',
    placeholder: '默认管理员手机号',
  });
  const [passwordLabel, password] = field('密码', {
    type: 'password',
    autocomplete: 'current-password',
    placeholder: '默认管理员密码',
  });
  const button = element('button', { type: 'submit', class: buttonClass }, '登录');
  const alert = element('p', { class: errorBoxClass, role: 'alert' });
  const form = element('form', { class: 'flex flex-col gap-4' }, phoneLabel, passwordLabel, button);
  // Never a native submission: the fields go to the service only through onSubmit.
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!button.disabled) onSubmit(phone.value, password.value);
  });
  const header = element(
    'header',
    { class: 'mb-8 text-center' },
    element('h1', { class: 'text-3xl font-bold text-white' }, 'Lumaro AI 主持端'),
    element('p', { class: 'mt-2 text-gray-400' }, '登录后进入房间，准备资源并开始主持'),
  );
  const footer = element(
    'p',
    { class: 'mt-6 text-center text-sm text-gray-500' },
    '本机准备音频，场次数据连接 Nimbara 线上服务',
  );
  return {
    element: authCard(...[header, form, hintOf(accountHint), footer].filter((node) => node !== null)),
    showError(message) {
      alert.textContent = message;
      if (message) form.insertBefore(alert, button);
      else alert.remove();
    },
    setSubmitting(submitting) {
      button.disabled = submitting;
      button.textContent = submitting ? '登录中...' : '登录';
    },
  };
}
