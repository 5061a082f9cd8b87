import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import path from 'node:path';

// Top folders of src/ that every part may use; each other top folder is a feature (one page
// or group of pages), and features never import each other: what two of them need lives in
// one of these, or in the modules at the top of src/.
const commonFolders = new Set(['app', 'lib', 'routes', 'shared', 'shell', 'test']);
const srcDir = path.resolve(import.meta.dirname, 'src');

/** The feature folder a file belongs to, or null for the common parts. */
function featureOf(file) {
  const relative = path.relative(srcDir, file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  return parts.length > 1 && !commonFolders.has(parts[0]) ? parts[0] : null;
}

// The room console's walls. The page and its console/ hooks compose the views; the views draw
// what the voice link, the feeds and the event log hold; those three stand side by side and
// never import each other; all of them use the shared modules at the bottom (the types, the
// failures, the services' interfaces, the session memory and the speakers). testing/ holds the
// fakes that tests drive the whole console with: it may import anything, and only tests import it.
const roomDir = path.join(srcDir, 'room-entry');
const roomWalls = { views: 2, voice: 1, feeds: 1, eventLog: 1 };
const roomSharedModules = new Set(['types', 'failure', 'services', 'sessionMemory', 'roomSpeakers']);

/** The wall of the room console a file belongs to, with its level (3 at the top), or null outside it. */
function roomZoneOf(file) {
  const relative = path.relative(roomDir, file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  if (parts.length > 1 && parts[0] in roomWalls) return { name: parts[0], level: roomWalls[parts[0]] };
  if (parts.length > 1 && parts[0] === 'testing') return { name: 'testing', level: 3 };
  if (parts.length === 1 && roomSharedModules.has(parts[0].replace(/\.tsx?$/, ''))) return { name: 'shared', level: 0 };
  return { name: 'page', level: 3 };
}

const isTestFile = (file) => /\.test\.tsx?$/.test(file);

/** Why an import from one wall into another crosses them, or null when it runs downwards. */
function roomCrossing(fromFile, toFile) {
  const from = roomZoneOf(fromFile);
  const to = roomZoneOf(toFile);
  if (!from || !to || from.name === to.name) return null;
  if (to.name === 'testing') return isTestFile(fromFile) ? null : 'only tests may use the fakes in testing/';
  if (from.name === 'testing') return null;
  if (to.level > from.level) return 'imports run down: page -> views -> voice, feeds, eventLog -> shared';
  if (to.level === from.level) return `${from.name}/ and ${to.name}/ stand side by side and never import each other`;
  return null;
}

/** Calls `check(node, target)` for every relative import, re-export and dynamic import of a file. */
function relativeImports(context, check) {
  const visit = (node) => {
    const source = node.source;
    if (!source || source.type !== 'Literal' || typeof source.value !== 'string') return;
    if (!source.value.startsWith('.')) return;
    check(source, path.resolve(path.dirname(context.filename), source.value));
  };
  return {
    ImportDeclaration: visit,
    ImportExpression: visit,
    ExportNamedDeclaration: visit,
    ExportAllDeclaration: visit,
  };
}

const boundaries = {
  rules: {
    'no-room-wall-crossing': {
      meta: {
        type: 'problem',
        schema: [],
        messages: {
          crossing: "room console: '{{from}}' must not import '{{to}}' ({{why}})",
        },
      },
      create(context) {
        if (!roomZoneOf(context.filename)) return {};
        return relativeImports(context, (node, target) => {
          const why = roomCrossing(context.filename, target);
          if (!why) return;
          const data = { from: roomZoneOf(context.filename).name, to: roomZoneOf(target).name, why };
          context.report({ node, messageId: 'crossing', data });
        });
      },
    },
    'no-cross-feature-imports': {
      meta: {
        type: 'problem',
        schema: [],
        messages: {
          crossing: "feature '{{from}}' must not import feature '{{to}}': move what both need into src/shared/",
        },
      },
      create(context) {
        const from = featureOf(context.filename);
        if (!from) return {};
        return relativeImports(context, (node, target) => {
          const to = featureOf(target);
          if (to && to !== from) context.report({ node, messageId: 'crossing', data: { from, to } });
        });
      },
    },
  },
};

export default tseslint.config(
  { ignores: ['dist', 'src/routeTree.gen.ts', 'test-results', 'playwright-report'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2023, globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks, boundaries },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'boundaries/no-cross-feature-imports': 'error',
      'boundaries/no-room-wall-crossing': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['e2e/**/*.ts', '*.config.ts', 'scripts/**'],
    languageOptions: { globals: { ...globals.node } },
    rules: { 'react-hooks/rules-of-hooks': 'off' },
  },
);
