// Types for client/pinyin-readings.mjs, which the build and the test configurations import.
export const PINYIN_READINGS_MODULE: string;
export const FIRST_HANZI: number;
export function pinyinReadingsTable(): string;
export const esbuildPinyinReadings: import("esbuild").Plugin;
export function vitePinyinReadings(): import("vite").Plugin;
