// Records of the venue's catalogue as the service keeps and answers them.

export interface Room {
  id: number;
  name: string;
  scriptId: number | null;
  scriptName: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface Script {
  scriptId: number;
  name: string;
  intro: string;
  remark: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface Tablet {
  id: number;
  remark: string;
  roomId: number | null;
  roomName: string;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface AppRelease {
  id: number;
  versionName: string;
  fileName: string;
  fileSize: number;
  changeLog: string;
  createdAt: string;
  isActive: boolean;
}

export interface MediaRef {
  assetId: string;
  mimeType: string;
  byteSize: number;
}

/** A document of a package; its media as `M` (references once stored, descriptions in a seed). */
export interface PackageDocument<M = MediaRef> {
  documentId: string;
  title: string;
  visibility: string;
  text: string;
  source: string;
  locator: string;
  media: M[];
}

export interface Seat {
  seatId: string;
  name: string;
}

/** A line of the script that the AI host may speak, some with a fixed recording. */
export interface HostLine {
  lineId: string;
  cue: string;
  text: string;
  audioAsset: MediaRef | null;
}

/** A timed part of the game described by one of the package's documents. */
export interface ActivityTemplate {
  documentId: string;
  durationMs: number | null;
}

export interface PackageContent {
  title: string;
  seats: Seat[];
  documents: PackageDocument[];
  hostLines: HostLine[];
  activities: ActivityTemplate[];
}

export interface PackageVersion {
  packageVersionId: number;
  scriptId: number;
  version: number;
  contentHash: string;
  promptVersion: string;
  createdAt: string;
  content: PackageContent;
}
