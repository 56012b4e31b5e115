// Core runs without a page: no module under client/core reaches the document,
// an element or the system's dialogs. The view does that and gives core what
// it needs through client/core/page.ts. Checked with the type checker, so a
// page value is found whatever it is called and however it got there.
import { readdirSync } from "node:fs";
import path from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const ROOT = path.resolve(__dirname, "../..");
const CORE = path.join(ROOT, "client/core");
const COMPILER_OPTIONS: ts.CompilerOptions = {
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  lib: ["lib.es2022.d.ts", "lib.dom.d.ts", "lib.dom.iterable.d.ts"],
  strict: true,
  noEmit: true,
  skipLibCheck: true,
  types: [],
};
const DIALOGS = new Set(["alert", "confirm", "prompt"]);
// Types assignable to anything, or the missing value beside an element.
const NOT_A_PAGE_VALUE =
  ts.TypeFlags.Any | ts.TypeFlags.Unknown | ts.TypeFlags.Never | ts.TypeFlags.Null | ts.TypeFlags.Undefined | ts.TypeFlags.Void;

function declaredInDomLibrary(symbol: ts.Symbol | undefined): boolean {
  return (symbol?.declarations ?? []).some((declaration) => /lib\.dom\.d\.ts$/.test(declaration.getSourceFile().fileName));
}

/**
 * Every line in `fileNames` that touches the page, as "file:line: code":
 * a value or a type of the document or an element (anything that is a DOM
 * `Node`: `document`, a form, `element.focus()`, `instanceof HTMLElement`),
 * and the system's dialogs (`window.confirm`, `prompt`, `alert`).
 */
function pageUses(program: ts.Program, fileNames: readonly string[]): string[] {
  const checker = program.getTypeChecker();
  const nodeSymbol = checker.resolveName("Node", undefined, ts.SymbolFlags.Type, false);
  if (!nodeSymbol) throw new Error("the DOM library is not loaded");
  const domNode = checker.getDeclaredTypeOfSymbol(nodeSymbol);

  const isDomNode = (type: ts.Type): boolean =>
    type.isUnion()
      ? type.types.some(isDomNode)
      : !(type.flags & NOT_A_PAGE_VALUE) && checker.isTypeAssignableTo(type, domNode);

  const touchesPage = (identifier: ts.Identifier): boolean => {
    const symbol = checker.getSymbolAtLocation(identifier);
    if (declaredInDomLibrary(symbol)) {
      // `HTMLFormElement` as a value (instanceof) is its constructor: its
      // declared type is the element.
      return (
        DIALOGS.has(identifier.text) ||
        isDomNode(checker.getTypeAtLocation(identifier)) ||
        isDomNode(checker.getDeclaredTypeOfSymbol(symbol!))
      );
    }
    // A name of our own (a parameter, a variable, a field) holding a page value.
    return !ts.isTypeReferenceNode(identifier.parent) && isDomNode(checker.getTypeAtLocation(identifier));
  };

  const uses = new Set<string>();
  for (const fileName of fileNames) {
    const source = program.getSourceFile(fileName);
    if (!source) throw new Error(`${fileName} was not compiled`);
    const visit = (node: ts.Node): void => {
      if (ts.isIdentifier(node) && touchesPage(node)) {
        const { line } = source.getLineAndCharacterOfPosition(node.getStart());
        uses.add(`${path.relative(ROOT, fileName)}:${line + 1}: ${lineText(source, line)}`);
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return [...uses];
}

function lineText(source: ts.SourceFile, line: number): string {
  return source.text.split("\n")[line].trim();
}

// Small modules held in memory, compiled together beside the real libraries.
function programOf(modules: Record<string, string>): ts.Program {
  const host = ts.createCompilerHost(COMPILER_OPTIONS);
  const { fileExists, getSourceFile } = host;
  host.fileExists = (name) => name in modules || fileExists.call(host, name);
  host.getSourceFile = (name, version, ...rest) =>
    name in modules ? ts.createSourceFile(name, modules[name], version) : getSourceFile.call(host, name, version, ...rest);
  return ts.createProgram(Object.keys(modules), COMPILER_OPTIONS, host);
}

// Each line is one way a module could reach the page.
const PAGE_USES: Record<string, string> = {
  "the document": `document.documentElement.lang = "en-US";`,
  "an element found on the page": `export function f(root: ParentNode) { root.querySelector("input"); }`,
  "an element handed in": `export function f(input: HTMLInputElement | null) { input?.focus(); }`,
  "an element type test": `export const f = (x: unknown) => x instanceof HTMLFormElement;`,
  "a form's fields": `export function f(form: HTMLFormElement) { return form.elements.namedItem("email"); }`,
  "window.confirm": `export const yes = window.confirm("继续？");`,
  "the global prompt": `export const name = prompt("名称", "");`,
};
// The window's other services, which core keeps: none of them is the page.
const NOT_THE_PAGE = `
  export const stored = window.localStorage.getItem("k");
  export const bridge = (window as unknown as { lumenoHost?: object }).lumenoHost;
  export const languages = navigator.languages;
  export const launcher = new URLSearchParams(window.location.search).get("mode");
  setTimeout(() => undefined, 0);`;

const sampleFile = (name: string) => path.join(CORE, `${name.replace(/\W+/g, "-")}.ts`);

// Compiling with the DOM library takes seconds on a busy machine.
const COMPILE_TIMEOUT = 60_000;

describe("client/core without a page", () => {
  it(
    "no core module touches the document, an element or a system dialog",
    () => {
      const fileNames = readdirSync(CORE, { recursive: true, encoding: "utf8" })
        .filter((name) => name.endsWith(".ts"))
        .map((name) => path.join(CORE, name));
      expect(fileNames.length).toBeGreaterThan(0);
      const program = ts.createProgram(fileNames, COMPILER_OPTIONS);
      expect(pageUses(program, fileNames)).toEqual([]);
    },
    COMPILE_TIMEOUT,
  );

  it(
    "the rule finds every way to the page, and nothing else",
    () => {
      const samples = { ...PAGE_USES, "not the page": NOT_THE_PAGE };
      const program = programOf(Object.fromEntries(Object.entries(samples).map(([name, code]) => [sampleFile(name), code])));
      const found = Object.fromEntries(
        Object.keys(samples).map((name) => [name, pageUses(program, [sampleFile(name)]).length]),
      );
      expect(found).toEqual({ ...Object.fromEntries(Object.keys(PAGE_USES).map((name) => [name, 1])), "not the page": 0 });
    },
    COMPILE_TIMEOUT,
  );
});
