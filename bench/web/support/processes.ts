// Resident memory of a process and of the WebKit web process it started.
import { readdirSync, readFileSync } from "node:fs";

// VmRSS in KiB.
export function residentKiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = /^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1];
  if (kib === undefined) throw new Error(`no VmRSS for process ${pid}`);
  return Number(kib);
}

function parentOf(pid: string): number | undefined {
  try {
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    return Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1]);
  } catch {
    return undefined;
  }
}

function descendantsOf(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent !== undefined) children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const found: number[] = [];
  const pending = [pid];
  while (pending.length > 0) {
    for (const child of children.get(pending.pop()!) ?? []) {
      found.push(child);
      pending.push(child);
    }
  }
  return found;
}

// The web process that renders the pages of `pid` (possibly inside a
// sandbox launcher, hence among all descendants). The kernel keeps 15
// characters of the name.
export function webProcessOf(pid: number): number {
  const web = descendantsOf(pid).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").trim() === "WebKitWebProces";
    } catch {
      return false;
    }
  });
  if (web.length !== 1) throw new Error(`expected one web process under ${pid}, found ${web.length}`);
  return web[0]!;
}
