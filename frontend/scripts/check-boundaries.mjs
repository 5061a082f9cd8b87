// Checks that the lint rule keeping features apart reports what it should and only that, by
// linting small sources under made-up file names with the project's own configuration.
import { ESLint } from 'eslint';

const cases = [
  // [file, source, expected number of boundary errors]
  ['src/tablets/probe.ts', "import { toScriptPayload } from '../scripts/scriptForm';", 1],
  ['src/rooms/probe.ts', "export const load = () => import('../room-entry/RoomConsolePage');", 1],
  ['src/scripts/deep/probe.ts', "export * from '../../tablets/tabletForm';", 1],
  ['src/tablets/probe.ts', "import { isBound } from './tabletForm';", 0],
  ['src/tablets/probe.ts', "import { listTablets } from '../api';", 0],
  ['src/tablets/probe.ts', "import { PaginationControls } from '../shared/PaginationControls';", 0],
  ['src/routes/probe.ts', "import { TabletsPage } from '../tablets/TabletsPage';", 0],
  ['src/shared/probe.ts', "import { useState } from 'react';", 0],
];

const eslint = new ESLint();
let failed = 0;
for (const [filePath, source, expected] of cases) {
  const [result] = await eslint.lintText(`${source}\n`, { filePath });
  const found = result.messages.filter((m) => m.ruleId === 'boundaries/no-cross-feature-imports').length;
  if (found !== expected) {
    failed++;
    console.error(`boundaries: ${filePath}: "${source}": ${found} errors, expected ${expected}`);
  }
}
if (failed > 0) process.exit(1);
console.log(`boundaries: ${cases.length} cases as expected`);
