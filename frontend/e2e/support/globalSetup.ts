// Starts devservice and lumaro-devshell once for the run; the returned function stops both.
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
    const service = await startDevService(build.serviceUrl);
    started.push(service);
    const shell = await startDevShell(build.binary);
    started.push(shell);
    process.env.LUMARO_E2E_SERVICE_URL = service.url;
    process.env.LUMARO_E2E_PAGE_URL = shell.url;
  } catch (error) {
    await stopAll();
    throw error;
  }
  return stopAll;
}
