// Client entry point, loaded deferred by the start document.
// Until the views arrive the page keeps its loading text; the first bridge
// round trip is recorded on the page container so a check can see it.
import { invoke } from "./core/host";

async function boot(): Promise<void> {
  const app = document.getElementById("app");
  if (!app) return;
  try {
    await invoke("local_db_get_user");
    app.dataset.hostBridge = "ready";
  } catch (error) {
    app.dataset.hostBridge = "failed";
    console.error(error);
  }
}

void boot();
