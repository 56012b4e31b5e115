// Locale runtime, loaded before the client script. The catalogue and the
// translation tables arrive with localisation; until then the page is
// Chinese only and the runtime just names the locale in force.
declare global {
  interface Window {
    lumenoI18n: { locale: string };
  }
}

window.lumenoI18n = { locale: "zh-CN" };

export {};
