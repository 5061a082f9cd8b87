// Catalogue records of the online service as the console reads them; each is defined here
// once, and the endpoint module and the pages use these.

export interface Room {
  id: number;
  name: string;
  scriptId?: number | null;
  scriptName?: string | null;
}

export interface Script {
  scriptId: number;
  name: string;
  intro: string;
  remark?: string | null;
  updatedAt: string;
}

export interface Tablet {
  id: number;
  remark: string;
  roomId?: number | null;
  roomName?: string;
  isActive: boolean;
}

export interface AppRelease {
  id: number;
  versionName: string;
  fileSize: number;
  changeLog: string;
  createdAt: string;
  isActive: boolean;
}

/** The answer of the download-address call: an absolute address for the system browser. */
export interface AppReleaseDownload {
  downloadUrl: string;
}
