/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_API_BASE_URL?: string;
  /** "1" in test builds: the router is handed to the window for test automation. */
  readonly VITE_LUMARO_TEST_HOOKS?: string;
  /** "1" in builds for a loopback service origin: the login form shows the stand-in's account. */
  readonly VITE_LUMARO_STAND_IN_HINT?: string;
  /** The version of package.json, set by the build. */
  readonly VITE_PAGE_VERSION?: string;
}
