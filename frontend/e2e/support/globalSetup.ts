// Starts devservice and lumaro-devshell once for the run; the returned function stops both.
// The service runs on a free port rather than the one baked into the page (which other suites
// use at the same time); the page's calls are redirected there by the fixtures.
import { findShellBuild, startDevService, startDevShell, type StartedProcess } from './processes';

export default async function globalSetup() {
  const build = findShellBuild();
  if (!build) {
    process.env.LUMARO_E2E_SKIP =
      'lumaro-devshell is not built: run scripts/build.sh debug (or set LUMARO_DEVSHELL) to run the end-to-end tests';
    console.warn(`e2e: ${process.env.LUMARO_E2E_SKIP}`);
    return;
  }
  const started: StartedProcess[] = [];
  const stopAll = async () => {
    await Promise.all(started.map((p) => p.stop()));
  };
  try {
    const service = await startDevService();
    started.push(service);
    const shell = await startDevShell(build.binary, service.url);
    started.push(shell);
    process.env.LUMARO_E2E_SERVICE_URL = service.url;
    process.env.LUMARO_E2E_BUILT_SERVICE_URL = build.serviceUrl;
    process.env.LUMARO_E2E_PAGE_URL = shell.url;
    process.env.LUMARO_E2E_STATE_DIR = shell.stateDir;
    process.env.LUMARO_E2E_DOWNLOAD_DIR = shell.downloadDir;
  } catch (error) {
    await stopAll();
    throw error;
  }
  return stopAll;
}
