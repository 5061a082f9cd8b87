// What the game's control buttons need, in either layout: whether a control may be sent now
// (none while one runs or the feed is down; some only once the audio is ready), and the sending.
export interface GameControls {
  controlAllowed: boolean;
  audioReady: boolean;
  control(operation: string): void;
}
