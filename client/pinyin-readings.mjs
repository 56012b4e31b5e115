// The hanzi → pinyin table the search matches Latin terms against, made at
// build time from pinyin-pro: shipping the library would add ~460 KB of
// script, and asking it per item or per keystroke is far too slow. The table
// holds every toneless reading of each character of the CJK Unified
// Ideographs block (U+4E00–U+9FFF), so a character with several readings
// matches any of them; ü is written as the keyboard forms v and u.
// The client imports it as the module `virtual:pinyin-readings`, whose
// default export is one string: the characters' entries in code order,
// separated by spaces, an entry's readings separated by commas (empty for a
// character without a reading).
import { polyphonic } from "pinyin-pro";

export const PINYIN_READINGS_MODULE = "virtual:pinyin-readings";
export const FIRST_HANZI = 0x4e00;
const LAST_HANZI = 0x9fff;

function keyboardForms(reading) {
  if (!reading.includes("ü")) return [reading];
  return [reading.replaceAll("ü", "v"), reading.replaceAll("ü", "u")];
}

export function pinyinReadingsTable() {
  let block = "";
  for (let code = FIRST_HANZI; code <= LAST_HANZI; code += 1) block += String.fromCharCode(code);
  const readings = polyphonic(block, { toneType: "none", type: "array" });
  return readings
    .map((forms, offset) => {
      const own = String.fromCharCode(FIRST_HANZI + offset);
      const latin = forms.filter((form) => form !== own && /^[a-zü]+$/.test(form));
      return [...new Set(latin.flatMap(keyboardForms))].join(",");
    })
    .join(" ");
}

let cached = null;
function moduleSource() {
  cached ??= `export default ${JSON.stringify(pinyinReadingsTable())};`;
  return cached;
}

// For esbuild (client/build.mjs).
export const esbuildPinyinReadings = {
  name: "pinyin-readings",
  setup(build) {
    build.onResolve({ filter: /^virtual:pinyin-readings$/ }, () => ({ path: PINYIN_READINGS_MODULE, namespace: "pinyin" }));
    build.onLoad({ filter: /.*/, namespace: "pinyin" }, () => ({ contents: moduleSource(), loader: "js" }));
  },
};

// For Vite and Vitest (the test configurations).
export function vitePinyinReadings() {
  const resolved = `\0${PINYIN_READINGS_MODULE}`;
  return {
    name: "pinyin-readings",
    resolveId: (id) => (id === PINYIN_READINGS_MODULE ? resolved : null),
    load: (id) => (id === resolved ? moduleSource() : null),
  };
}
