import { useState, type FormEvent } from 'react';
import { AuthCard } from './AuthCard';
import type { StandInAccount } from './standInAccount';
import { errorBoxClass } from './StatusScreen';

export interface LoginScreenProps {
  /** The local stand-in's account, shown under the form in builds for a loopback service. */
  accountHint?: StandInAccount | null;
  error: string;
  onLogin(phone: string, password: string): void;
  submitting: boolean;
}

const fieldClass =
  'h-12 w-full rounded-lg border border-gray-700 bg-gray-950 px-4 text-gray-100 placeholder:text-gray-500 focus:outline-none focus:ring-2 focus:ring-blue-500/50';
const captionClass = 'mb-1.5 block text-xs font-medium text-gray-400';

export function LoginScreen({ accountHint = null, error, onLogin, submitting }: LoginScreenProps) {
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    onLogin(phone, password);
  };

  return (
    <AuthCard>
      <header className="mb-8 text-center">
        <h1 className="text-3xl font-bold text-white">Lumaro AI 主持端</h1>
        <p className="mt-2 text-gray-400">登录后进入房间，准备资源并开始主持</p>
      </header>
      <form className="flex flex-col gap-4" onSubmit={submit}>
        <label>
          <span className={captionClass}>手机号</span>
          <input
            className={fieldClass}
            type="tel"
            inputMode="tel"
            autoComplete="username"
            placeholder="默认管理员手机号"
            value={phone}
            onChange={(event) => setPhone(event.target.value)}
          />
        </label>
        <label>
          <span className={captionClass}>密码</span>
          <input
            className={fieldClass}
            type="password"
            autoComplete="current-password"
            placeholder="默认管理员密码"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        {error ? (
          <p className={errorBoxClass} role="alert">
            {error}
          </p>
        ) : null}
        <button
          type="submit"
          disabled={submitting}
          className="h-12 w-full rounded-lg bg-blue-600 font-medium text-white transition-colors hover:bg-blue-500 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {submitting ? '登录中...' : '登录'}
        </button>
      </form>
      {accountHint ? (
        <p className="mt-4 text-center text-sm text-gray-400">
          {`本机测试服务账号：手机号 ${accountHint.phone}，密码 ${accountHint.password}`}
        </p>
      ) : null}
      <p className="mt-6 text-center text-sm text-gray-500">本机准备音频，场次数据连接 Nimbara 线上服务</p>
    </AuthCard>
  );
}
