// The feeds' worker: fetches and parses the session feeds off the page's thread and posts only
// what changed (see feedWorkerCore.ts).
import { FeedWorkerCore, type FeedReply, type FeedRequest } from './feedWorkerCore';

const scope = self as unknown as {
  postMessage(message: FeedReply): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<FeedRequest>) => void): void;
};
const core = new FeedWorkerCore((reply) => scope.postMessage(reply));
scope.addEventListener('message', (event) => core.handle(event.data));
