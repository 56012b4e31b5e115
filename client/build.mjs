// Bundles the two scripts the start document loads: the client (/launcher)
// and the locale runtime (/i18n). Build settings are compiled in as constants.
import { build } from "esbuild";
import { parseArgs } from "node:util";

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

await Promise.all([
  build({ ...common, entryPoints: ["client/main.ts"], outfile: `${values.outdir}/launcher.js` }),
  build({ ...common, entryPoints: ["assets/i18n/runtime.ts"], outfile: `${values.outdir}/i18n.js` }),
]);
