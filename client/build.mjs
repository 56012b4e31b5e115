// Bundles the two scripts the start document loads: the client (/launcher)
// and the locale runtime (/i18n), and joins the views' style sheets into the
// one it links (/launcher.css). Build settings are compiled in as constants.
import { build } from "esbuild";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { parseArgs } from "node:util";

import { esbuildPinyinReadings } from "./pinyin-readings.mjs";

const { values } = parseArgs({
  options: {
    outdir: { type: "string" },
    "api-base-url": { type: "string" },
    "support-email": { type: "string" },
    version: { type: "string" },
  },
});
for (const name of ["outdir", "api-base-url", "support-email", "version"]) {
  if (!values[name]) throw new Error(`client build: --${name} is required`);
}

const common = {
  bundle: true,
  format: "iife",
  target: "safari16",
  sourcemap: false,
  minify: true,
  logLevel: "warning",
  define: {
    __LUMENO_API_BASE_URL__: JSON.stringify(values["api-base-url"]),
    __LUMENO_SUPPORT_EMAIL__: JSON.stringify(values["support-email"]),
    __LUMENO_VERSION__: JSON.stringify(values.version),
  },
};

// The cascade's order: tokens and the shell, the parts views share, one sheet
// per view, and last the narrow-window rules that override them.
const SHEETS = [
  "tokens", "shell", "page", "controls", "notice", "item-parts",
  "launcher", "home", "templates", "detail", "create", "auth", "onboarding", "settings", "help", "teams",
  "narrow",
];
const STYLES_DIR = "client/ui/styles";

async function joinStyleSheets(outfile) {
  const present = (await readdir(STYLES_DIR)).filter((name) => name.endsWith(".css"));
  const unlisted = present.filter((name) => !SHEETS.includes(name.slice(0, -".css".length)));
  if (unlisted.length > 0) throw new Error(`client build: style sheets not in SHEETS: ${unlisted.join(", ")}`);
  const sheets = await Promise.all(SHEETS.map((name) => readFile(`${STYLES_DIR}/${name}.css`, "utf8")));
  // A clean build has no output folder yet; esbuild makes it for its own files.
  await mkdir(values.outdir, { recursive: true });
  await writeFile(outfile, sheets.join("\n"));
}

await Promise.all([
  build({ ...common, entryPoints: ["client/main.ts"], outfile: `${values.outdir}/launcher.js`, plugins: [esbuildPinyinReadings] }),
  build({ ...common, entryPoints: ["assets/i18n/runtime.ts"], outfile: `${values.outdir}/i18n.js` }),
  joinStyleSheets(`${values.outdir}/launcher.css`),
]);
