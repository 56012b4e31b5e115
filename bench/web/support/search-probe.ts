// Bundled into the app's page by the keystroke benchmark: the client's own
// search index, run over the items as the app's cache load reads them.
import { searchEntry } from "../../../client/core/search/match";

declare global {
  interface Window {
    __benchSearchIndex: { build(): Promise<{ load: number; build: number; items: number }> };
  }
}

window.__benchSearchIndex = {
  // The plain cache load (the host's list and its parse), then the index
  // built for every item it read. The module is new each time the script
  // is run, so the pinyin table is read anew, as at the first launcher open.
  async build() {
    const started = performance.now();
    const raw = await window.lumenoHost!.invoke("local_db_list_playbooks");
    const items = JSON.parse(raw as string) as Parameters<typeof searchEntry>[0][];
    const loaded = performance.now();
    for (const item of items) searchEntry(item);
    return { load: loaded - started, build: performance.now() - loaded, items: items.length };
  },
};
