// What a test sees once the task that asked for a render pass has ended: the
// pass was queued first, so it has run when this resolves.
export function taskEnded(): Promise<void> {
  return new Promise((resolve) => queueMicrotask(resolve));
}
