// The page's start and its screens before the console: the configuration check, the stored-token
// check, the sign-in form, then the routed console, and back to the form on sign-out. All of it is
// plain DOM; the React console loads as a chunk of its own behind the form.
import { API_BASE_URL, getConfigError } from '../lib/config';
import { clearAuthSession, getStoredToken, type ConsoleUser } from '../lib/credentials';
import { signOutWorkDone } from '../lib/signOutWork';
import type { RouterContext } from '../shell/routerContext';
import { fetchCurrentUser } from './authApi';
import { statusScreen } from './authCard';
import { createLoginForm, type LoginForm } from './loginForm';
import { credentialsOf, failureText, MISSING_CREDENTIALS_MESSAGE, signIn } from './signIn';
import { accountHintFor } from './standInAccount';

export const CHECKING_AUTH_MESSAGE = '正在校验登录状态...';
export const SIGNING_OUT_MESSAGE = '正在退出登录...';
/** How long sign-out waits for the final requests of the pages it takes down. */
export const SIGN_OUT_WAIT_MS = 3_000;

export interface ConsoleModule {
  mountConsole(container: HTMLElement, session: RouterContext): () => void;
}

export interface ConsoleStartOptions {
  loadConsole?: () => Promise<ConsoleModule>;
  /** Runs `work` once the first frame with the current screen has been drawn. */
  afterFirstFrame?: (work: () => void) => void;
}

const importConsole = () => import('./consoleRoot');
const afterNextFrame = (work: () => void) => requestAnimationFrame(() => setTimeout(work, 0));

/** Loads once; a failed load is forgotten, so that the next sign-in tries again. */
function onceUntilFailure<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () =>
    (loading ??= load().catch((failure: unknown) => {
      loading = null;
      throw failure;
    }));
}

export function startConsole(root: HTMLElement, options: ConsoleStartOptions = {}): void {
  const loadConsole = onceUntilFailure(options.loadConsole ?? importConsole);
  const preload = () => void loadConsole().catch(() => {});

  async function openConsole(user: ConsoleUser): Promise<void> {
    const { mountConsole } = await loadConsole();
    root.replaceChildren();
    const unmount = mountConsole(root, {
      user,
      onLogout() {
        // The pages' clean-ups (a live room's lease release and playback report) still need the
        // token: take the console down first, and remove the credentials once they are sent.
        unmount();
        root.replaceChildren(statusScreen(SIGNING_OUT_MESSAGE));
        void signOutWorkDone(SIGN_OUT_WAIT_MS).then(() => {
          clearAuthSession();
          showForm();
        });
      },
    });
  }

  async function submit(form: LoginForm, phone: string, password: string) {
    form.showError('');
    const credentials = credentialsOf(phone, password);
    if (!credentials) return form.showError(MISSING_CREDENTIALS_MESSAGE);
    form.setSubmitting(true);
    const result = await signIn(credentials);
    const failure = 'error' in result ? result.error : await openConsole(result.user).then(() => '', failureText);
    if (!failure) return;
    form.setSubmitting(false);
    form.showError(failure);
  }

  function showForm(message = '') {
    const form = createLoginForm({
      accountHint: accountHintFor(API_BASE_URL),
      onSubmit: (phone, password) => void submit(form, phone, password),
    });
    form.showError(message);
    root.replaceChildren(form.element);
  }

  const configError = getConfigError();
  if (configError) return root.replaceChildren(statusScreen(configError, 'error'));
  if (!getStoredToken()) {
    showForm();
    return (options.afterFirstFrame ?? afterNextFrame)(preload);
  }
  root.replaceChildren(statusScreen(CHECKING_AUTH_MESSAGE));
  preload();
  fetchCurrentUser().then(
    (user) => openConsole(user).catch((failure: unknown) => showForm(failureText(failure))),
    () => {
      clearAuthSession();
      showForm();
    },
  );
}
