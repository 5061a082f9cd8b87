// Lists every function longer than the limit (60 lines unless --max says otherwise) in the
// TypeScript and JavaScript files under the given folders, tests and generated code left out.
// A function's length is the count of lines from its first to its last, nested functions
// included. Exits 1 when it finds one, so that a suite can gate on it; --report only lists.
//
//   node scripts/function-lengths.mjs [--max N] [--report] FOLDER...
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const sourceFile = /\.(ts|tsx|mts|cts|js|mjs|cjs|jsx)$/;
const testFile = /\.(test|spec)\.[cm]?[jt]sx?$|\.d\.[cm]?ts$/;
const skippedFolders = new Set(['node_modules', 'dist', 'e2e', 'test', 'tests', 'testing', 'test-results']);
const generatedFiles = new Set(['routeTree.gen.ts']);

function parseArguments(argv) {
  const options = { max: 60, report: false, roots: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--max') options.max = Number(argv[++i]);
    else if (argv[i] === '--report') options.report = true;
    else options.roots.push(argv[i]);
  }
  return options;
}

/** Every source file under `root` that is neither a test nor generated. */
function* sourceFiles(root) {
  const stat = fs.statSync(root);
  if (stat.isFile()) {
    yield root;
    return;
  }
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const full = path.join(root, entry.name);
    if (entry.isDirectory()) {
      if (!skippedFolders.has(entry.name)) yield* sourceFiles(full);
    } else if (sourceFile.test(entry.name) && !testFile.test(entry.name) && !generatedFiles.has(entry.name)) {
      yield full;
    }
  }
}

function scriptKind(file) {
  if (file.endsWith('.tsx')) return ts.ScriptKind.TSX;
  if (file.endsWith('.jsx')) return ts.ScriptKind.JSX;
  return /\.[cm]?js$/.test(file) ? ts.ScriptKind.JS : ts.ScriptKind.TS;
}

function nameText(name, source) {
  return name && (ts.isIdentifier(name) || ts.isStringLiteral(name) || ts.isPrivateIdentifier(name))
    ? name.text
    : name?.getText(source);
}

/** A readable name for a function: its own, its variable's or property's, or what it is handed to. */
function functionName(node, source) {
  if (ts.isConstructorDeclaration(node)) return `${nameText(node.parent.name, source) ?? 'class'}.constructor`;
  const own = nameText(node.name, source);
  if (own) {
    const owner = ts.isClassLike(node.parent) ? nameText(node.parent.name, source) : undefined;
    return owner ? `${owner}.${own}` : own;
  }
  const parent = node.parent;
  if (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent) || ts.isPropertyDeclaration(parent)) {
    return nameText(parent.name, source);
  }
  if (ts.isCallExpression(parent)) return `callback of ${parent.expression.getText(source)}`;
  return '(anonymous)';
}

function isFunction(node) {
  return (
    ts.isFunctionDeclaration(node) ||
    ts.isFunctionExpression(node) ||
    ts.isArrowFunction(node) ||
    ts.isMethodDeclaration(node) ||
    ts.isConstructorDeclaration(node) ||
    ts.isGetAccessorDeclaration(node) ||
    ts.isSetAccessorDeclaration(node)
  );
}

/** The functions of one file whose length passes `max`. */
function longFunctions(file, max) {
  const text = fs.readFileSync(file, 'utf8');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, scriptKind(file));
  const found = [];
  const visit = (node) => {
    if (isFunction(node) && node.body) {
      const first = source.getLineAndCharacterOfPosition(node.getStart(source)).line;
      const last = source.getLineAndCharacterOfPosition(node.getEnd()).line;
      const lines = last - first + 1;
      if (lines > max) found.push({ file, line: first + 1, name: functionName(node, source), lines });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

const options = parseArguments(process.argv.slice(2));
if (options.roots.length === 0 || !(options.max > 0)) {
  console.error('usage: function-lengths.mjs [--max N] [--report] FOLDER...');
  process.exit(2);
}
const found = options.roots.flatMap((root) =>
  [...sourceFiles(root)].flatMap((file) => longFunctions(file, options.max)),
);
found.sort((a, b) => b.lines - a.lines);
for (const entry of found) console.log(`${entry.lines}\t${entry.file}:${entry.line}\t${entry.name}`);
console.log(`function-lengths: ${found.length} over ${options.max} lines`);
if (found.length > 0 && !options.report) process.exit(1);
