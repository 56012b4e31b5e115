// Views and event wiring only read `state`; every change of it is a named
// operation under client/core. This rule reads each module under client/ui
// with the TypeScript parser and reports every write to the core's `state`
// or to anything reached through it.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const UI_DIR = join(__dirname, "../../client/ui");

// Methods that change the array, map or set they are called on.
const MUTATING_METHODS = new Set(["push", "pop", "shift", "unshift", "splice", "sort", "reverse", "fill", "copyWithin", "set", "add", "delete", "clear"]);
// Functions that change their first argument.
const MUTATING_FUNCTIONS = new Set(["Object.assign", "Object.defineProperty", "Object.defineProperties", "Object.setPrototypeOf", "Reflect.set", "Reflect.deleteProperty", "Reflect.defineProperty"]);

function isAssignmentOperator(kind: ts.SyntaxKind): boolean {
  return kind >= ts.SyntaxKind.FirstAssignment && kind <= ts.SyntaxKind.LastAssignment;
}

// `a.b[c]!` → `a`, through parentheses, casts and non-null marks.
function rootIdentifier(node: ts.Node): ts.Identifier | null {
  let current: ts.Node = node;
  for (;;) {
    if (ts.isIdentifier(current)) return current;
    if (
      ts.isPropertyAccessExpression(current) ||
      ts.isElementAccessExpression(current) ||
      ts.isParenthesizedExpression(current) ||
      ts.isNonNullExpression(current) ||
      ts.isAsExpression(current) ||
      ts.isSatisfiesExpression(current) ||
      ts.isTypeAssertionExpression(current)
    ) {
      current = current.expression;
    } else {
      return null;
    }
  }
}

function isCoreStateModule(specifier: string): boolean {
  return /(^|\/)core\/(.+\/)?state$/.test(specifier);
}

// Each write to `state` in one module's source, as "line: text".
export function stateWrites(fileName: string, source: string): string[] {
  const file = ts.createSourceFile(fileName, source, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
  // The local names of the imported `state`, then of any variable that holds
  // a value reached through it (`const draft = state.createDraft`).
  const names = new Set<string>();
  for (const statement of file.statements) {
    if (!ts.isImportDeclaration(statement) || !ts.isStringLiteral(statement.moduleSpecifier)) continue;
    if (!isCoreStateModule(statement.moduleSpecifier.text)) continue;
    const bindings = statement.importClause?.namedBindings;
    if (bindings && ts.isNamedImports(bindings)) {
      for (const element of bindings.elements) {
        if ((element.propertyName ?? element.name).text === "state") names.add(element.name.text);
      }
    } else if (bindings && ts.isNamespaceImport(bindings)) {
      names.add(`${bindings.name.text}.state`);
    }
  }
  const reachesState = (node: ts.Node): boolean => {
    const root = rootIdentifier(node);
    if (!root) return false;
    if (names.has(root.text)) return true;
    // `ns.state…` of a namespace import.
    const parent = root.parent;
    return ts.isPropertyAccessExpression(parent) && parent.expression === root && names.has(`${root.text}.${parent.name.text}`);
  };
  const collectAliases = (node: ts.Node): void => {
    if (ts.isVariableDeclaration(node) && node.initializer && reachesState(node.initializer)) {
      const bind = (name: ts.BindingName): void => {
        if (ts.isIdentifier(name)) names.add(name.text);
        else for (const element of name.elements) if (!ts.isOmittedExpression(element)) bind(element.name);
      };
      bind(node.name);
    }
    ts.forEachChild(node, collectAliases);
  };
  collectAliases(file);

  const writes: string[] = [];
  const report = (node: ts.Node): void => {
    const { line } = file.getLineAndCharacterOfPosition(node.getStart(file));
    writes.push(`${line + 1}: ${node.getText(file).replace(/\s+/g, " ")}`);
  };
  // The targets of an assignment, including each place a destructuring writes.
  const targets = (node: ts.Expression): ts.Expression[] => {
    if (ts.isArrayLiteralExpression(node)) {
      return node.elements.flatMap((element) => targets(ts.isSpreadElement(element) ? element.expression : element));
    }
    if (ts.isObjectLiteralExpression(node)) {
      return node.properties.flatMap((property) => {
        if (ts.isPropertyAssignment(property)) return targets(property.initializer);
        if (ts.isShorthandPropertyAssignment(property)) return [property.name];
        if (ts.isSpreadAssignment(property)) return targets(property.expression);
        return [];
      });
    }
    if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.EqualsToken) return targets(node.left);
    return [node];
  };
  const visit = (node: ts.Node): void => {
    if (ts.isBinaryExpression(node) && isAssignmentOperator(node.operatorToken.kind)) {
      if (targets(node.left).some(reachesState)) report(node);
    } else if (
      (ts.isPrefixUnaryExpression(node) || ts.isPostfixUnaryExpression(node)) &&
      (node.operator === ts.SyntaxKind.PlusPlusToken || node.operator === ts.SyntaxKind.MinusMinusToken)
    ) {
      if (reachesState(node.operand)) report(node);
    } else if (ts.isDeleteExpression(node)) {
      if (reachesState(node.expression)) report(node);
    } else if (ts.isCallExpression(node)) {
      const callee = node.expression;
      const method = ts.isPropertyAccessExpression(callee) ? callee.name.text : null;
      if (method && MUTATING_METHODS.has(method) && reachesState((callee as ts.PropertyAccessExpression).expression)) report(node);
      else if (MUTATING_FUNCTIONS.has(callee.getText(file)) && node.arguments[0] && reachesState(node.arguments[0])) report(node);
    } else if (
      (ts.isForOfStatement(node) || ts.isForInStatement(node)) &&
      !ts.isVariableDeclarationList(node.initializer) &&
      reachesState(node.initializer)
    ) {
      report(node.initializer);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return writes;
}

function uiModules(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return uiModules(path);
    return entry.name.endsWith(".ts") ? [path] : [];
  });
}

describe("client/ui writes no state", () => {
  it("finds no write to `state` in any module under client/ui", () => {
    const modules = uiModules(UI_DIR);
    expect(modules.length).toBeGreaterThan(10);
    const found = modules.flatMap((path) =>
      stateWrites(path, readFileSync(path, "utf8")).map((write) => `${relative(UI_DIR, path)}:${write}`),
    );
    expect(found).toEqual([]);
  });

  const IMPORT = 'import { state } from "../core/state";\n';
  it.each([
    ["an assignment", "state.view = 'home';"],
    ["a compound assignment", "state.count += 1;"],
    ["a logical assignment", "state.notice ??= null;"],
    ["an assignment deep in the path", "state.createDraft.body = '';"],
    ["an element assignment", "state.teamReleases[id] = [];"],
    ["a destructuring assignment", "[state.query, other] = ['', 1];"],
    ["an increment", "state.count++;"],
    ["a decrement", "--state.items[0].count;"],
    ["a deletion", "delete state.teamArtifacts[key];"],
    ["a mutating method", "state.resources.push(item);"],
    ["a mutating method through a non-null mark", "state.teamReleases[id]!.splice(0, 1);"],
    ["Object.assign", "Object.assign(state, { view: 'home' });"],
    ["a write through an alias", "const draft = state.createDraft; draft.title = '';"],
    ["a write through a destructured alias", "const { teamReleases } = state; teamReleases.x = [];"],
    ["a for-of target", "for (state.selectedId of ids) break;"],
  ])("catches %s", (_, code) => {
    expect(stateWrites("m.ts", IMPORT + code)).toHaveLength(1);
  });

  it.each([
    ["reads and comparisons", "if (state.view === 'home') use(state.query, state.resources.map((r) => r.id));"],
    ["a local copy", "const list = [...state.resources]; list.push(x); list.sort();"],
    ["another object of the same name", "function f(state: { a: number }) { return state.a; }\nconst x = { state: 1 }; x.state = 2;"],
    ["non-mutating methods", "state.resources.slice().filter(Boolean).concat([]);"],
  ])("allows %s", (_, code) => {
    expect(stateWrites("m.ts", IMPORT + code)).toEqual([]);
  });

  it("follows a renamed import and a namespace import", () => {
    expect(stateWrites("m.ts", 'import { state as s } from "../core/state";\ns.view = "home";')).toHaveLength(1);
    expect(stateWrites("m.ts", 'import * as core from "../core/state";\ncore.state.view = "home";')).toHaveLength(1);
  });
});
