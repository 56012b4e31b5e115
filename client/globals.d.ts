// Build settings compiled into the bundles by client/build.mjs.
declare const __LUMENO_API_BASE_URL__: string;
declare const __LUMENO_SUPPORT_EMAIL__: string;
declare const __LUMENO_VERSION__: string;

// The hanzi → pinyin table made at build time (client/pinyin-readings.mjs).
declare module "virtual:pinyin-readings" {
  const table: string;
  export default table;
}
