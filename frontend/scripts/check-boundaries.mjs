// Checks that the lint rules keeping features apart and the room console's walls in order report
// what they should and only that, by linting small sources under made-up file names with the
// project's own configuration.
import { ESLint } from 'eslint';

const FEATURE_RULE = 'boundaries/no-cross-feature-imports';
const WALL_RULE = 'boundaries/no-room-wall-crossing';

const featureCases = [
  // [file, source, expected number of errors]
  ['src/tablets/probe.ts', "import { toScriptPayload } from '../scripts/scriptForm';", 1],
  ['src/rooms/probe.ts', "export const load = () => import('../room-entry/RoomConsolePage');", 1],
  ['src/scripts/deep/probe.ts', "export * from '../../tablets/tabletForm';", 1],
  ['src/tablets/probe.ts', "import { isBound } from './tabletForm';", 0],
  ['src/tablets/probe.ts', "import { listTablets } from '../api';", 0],
  ['src/tablets/probe.ts', "import { PaginationControls } from '../shared/PaginationControls';", 0],
  ['src/routes/probe.ts', "import { TabletsPage } from '../tablets/TabletsPage';", 0],
  ['src/shared/probe.ts', "import { useState } from 'react';", 0],
];

const room = (file) => `src/room-entry/${file}`;
const wallCases = [
  // Upwards: a wall importing what stands above it, type-only imports included.
  [room('views/probe.ts'), "import { RoomConsolePage } from '../RoomConsolePage';", 1],
  [room('views/show/probe.ts'), "import { useRoomSession } from '../../console/useRoomSession';", 1],
  [room('voice/probe.ts'), "import type { LiveViewProps } from '../views/LiveView';", 1],
  [room('feeds/probe.ts'), "import type { GameControls } from '../views/gameControls';", 1],
  [room('failure.ts'), "import { VoiceLink } from './voice/VoiceLink';", 1],
  [room('services.ts'), "export { FeedConnection } from './feeds/feedClient';", 1],
  [room('types.ts'), "export const load = () => import('./views/LiveView');", 1],
  // Sideways: the voice link, the feeds and the event log never import each other.
  [room('voice/probe.ts'), "import { EventLog } from '../eventLog/eventLog';", 1],
  [room('feeds/probe.ts'), "export * from '../voice/VoiceLink';", 1],
  [room('eventLog/probe.ts'), "export const load = () => import('../feeds/derived');", 1],
  [room('eventLog/deep/probe.ts'), "import { keepNewer } from '../../feeds/revision';", 1],
  // The fakes are for tests only.
  [room('console/probe.ts'), "import { VoiceWorld } from '../testing/fakeVoice';", 1],
  [room('views/probe.ts'), "import { runtime } from '../testing/snapshots';", 1],
  // Two crossings, two reports.
  [room('voice/probe.ts'), "import '../feeds/derived';\nimport '../views/LiveView';", 2],
  // Downwards and within a wall.
  [room('RoomConsolePage.tsx'), "import { LiveView } from './views/LiveView';", 0],
  [room('console/probe.ts'), "import { VoicePanel } from '../voice/VoicePanel';", 0],
  [room('console/probe.ts'), "import { sessionEventLog } from '../eventLog/sessionEvents';", 0],
  [room('views/probe.ts'), "import { VoicePanel } from '../voice/VoicePanel';", 0],
  [room('views/show/probe.ts'), "import { phaseText } from '../../feeds/derived';", 0],
  [room('views/show/probe.ts'), "export type { GameControls } from '../gameControls';", 0],
  [room('voice/probe.ts'), "import type { RoomServices } from '../services';", 0],
  [room('eventLog/probe.ts'), "import type { SpeakerChange } from '../roomSpeakers';", 0],
  [room('feeds/probe.ts'), "import { failureText } from '../failure';", 0],
  [room('voice/probe.ts'), "import { VoiceLink } from './VoiceLink';", 0],
  [room('voice/probe.ts'), "import { DrawerFrame } from '../../shared/DrawerFrame';", 0],
  [room('feeds/probe.test.ts'), "import { deferred } from '../testing/fakeVoice';", 0],
  [room('testing/probe.tsx'), "import { RoomConsolePage } from '../RoomConsolePage';", 0],
  ['src/routes/probe.ts', "import { RoomConsolePage } from '../room-entry/RoomConsolePage';", 0],
];

const eslint = new ESLint();
let failed = 0;
async function check(rule, cases) {
  for (const [filePath, source, expected] of cases) {
    const [result] = await eslint.lintText(`${source}\n`, { filePath });
    const found = result.messages.filter((m) => m.ruleId === rule).length;
    if (found !== expected) {
      failed++;
      console.error(`boundaries: ${rule}: ${filePath}: "${source}": ${found} errors, expected ${expected}`);
    }
  }
}
await check(FEATURE_RULE, featureCases);
await check(WALL_RULE, wallCases);
if (failed > 0) process.exit(1);
console.log(`boundaries: ${featureCases.length + wallCases.length} cases as expected`);
