// The Host header names the address a browser thinks it is talking to. A page
// on a domain whose DNS answer is switched to 127.0.0.1 (DNS rebinding) reaches
// this service as "its own" origin, but its requests still carry its domain as
// Host: only the loopback names of the bound port and the public URL's host
// are answered.

// The service only ever listens here.
export const HOST = "127.0.0.1";

import { ApiError } from "./http.js";

export function assertAllowedHost(host: string | undefined, port: number, publicUrl: string): void {
  if (!allowedHost(host, port, publicUrl)) {
    throw new ApiError(403, "HOST_NOT_ALLOWED", "请求的主机名不是本服务的地址。");
  }
}

function allowedHost(host: string | undefined, port: number, publicUrl: string): boolean {
  if (!host) return false;
  const name = host.toLowerCase();
  if (name === `${HOST}:${port}` || name === `localhost:${port}`) return true;
  try {
    return publicUrl !== "" && name === new URL(publicUrl).host.toLowerCase();
  } catch {
    return false;
  }
}
