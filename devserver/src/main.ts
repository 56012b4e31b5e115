// Command line: runs the reference service in the foreground until stopped.
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { parseRates } from "./faults.js";
import { startServer } from "./server.js";

const USAGE = `usage: server [--port N] [--data DIR] [--seed] [--dev-controls] [--allow-origin ORIGIN]...
              [--public-url URL] [--access-ttl SECONDS] [--feed-retention N]
              [--latency MS] [--fail PATH=RATE]... [--lose-answers PATH=RATE]... [--drop-sockets]
              [--expire-cursors] [--fail-mail]`;

function parseWholeNumber(value: string | undefined, flag: string, fallback: number, min = 0): number {
  if (value === undefined) return fallback;
  if (!/^\d+$/.test(value) || Number(value) < min)
    throw new Error(`${flag} needs a whole number of at least ${min}, got "${value}"`);
  return Number(value);
}

function parsePathRates(field: string, values: string[]): Record<string, number> {
  const rates: Record<string, unknown> = {};
  for (const value of values) {
    const [path, rate] = value.split("=");
    rates[path ?? ""] = Number(rate);
  }
  return parseRates(field, rates);
}

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      port: { type: "string" },
      data: { type: "string" },
      seed: { type: "boolean", default: false },
      "dev-controls": { type: "boolean", default: false },
      "allow-origin": { type: "string", multiple: true, default: [] },
      "public-url": { type: "string" },
      "access-ttl": { type: "string" },
      "feed-retention": { type: "string" },
      latency: { type: "string" },
      fail: { type: "string", multiple: true, default: [] },
      "lose-answers": { type: "string", multiple: true, default: [] },
      "drop-sockets": { type: "boolean", default: false },
      "expire-cursors": { type: "boolean", default: false },
      "fail-mail": { type: "boolean", default: false },
      help: { type: "boolean", default: false },
    },
  });
  if (values.help) {
    console.log(USAGE);
    return;
  }
  const server = await startServer({
    port: parseWholeNumber(values.port, "--port", 8080),
    dataDir: resolve(values.data ?? "build/devserver-data"),
    // The demo password is a setting; the default is documented in the README.
    seedPassword: values.seed ? (process.env.LUMENO_DEMO_PASSWORD ?? "lumeno-demo-password") : undefined,
    devControls: values["dev-controls"],
    extraOrigins: values["allow-origin"],
    publicUrl: values["public-url"],
    accessTokenTtlSeconds: parseWholeNumber(values["access-ttl"], "--access-ttl", 3600, 1),
    feedRetention: parseWholeNumber(values["feed-retention"], "--feed-retention", 1000, 1),
    faults: {
      latency_ms: parseWholeNumber(values.latency, "--latency", 0),
      failure_rates: parsePathRates("failure_rates", values.fail),
      answer_loss_rates: parsePathRates("answer_loss_rates", values["lose-answers"]),
      drop_sockets: values["drop-sockets"],
      expire_cursors: values["expire-cursors"],
      fail_mail: values["fail-mail"],
    },
  });
  console.log(
    `Lumeno reference service listening on ${server.url}${values["dev-controls"] ? " (dev controls on)" : ""}`,
  );
  const stop = () => {
    void server.close().then(() => process.exit(0));
  };
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  console.error(USAGE);
  process.exit(1);
});
