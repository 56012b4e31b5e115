// The client's only way to the host: named commands with named arguments,
// and host events. The host injects `window.lumenoHost` before any script runs.

export const HOST_BRIDGE_ABSENT = "请使用原生桌面版完成登录和同步。";

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    lumenoHost?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return window.lumenoHost;
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error(HOST_BRIDGE_ABSENT);
  return (await bridge.invoke(command, args)) as T;
}
