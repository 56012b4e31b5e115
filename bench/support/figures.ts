// The benchmarks' one-line figures, in the format the C++ benchmarks print
// (bench/figures.h): NAME: VALUE UNIT (baseline VALUE UNIT, ratio R.RRx, goal ...).

export function median(values: readonly number[]): number {
  if (values.length === 0) throw new Error("no values to take the median of");
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

// The value below which `share` (0..1) of the values lie.
export function percentile(values: readonly number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))]!;
}

// `goal` as printed: "<= 1.5x", "<= 100 ms", "none".
export function printFigure(name: string, value: number, baseline: number, unit: string, goal: string): void {
  console.log(
    `${name}: ${value.toFixed(1)} ${unit} (baseline ${baseline.toFixed(1)} ${unit}, ratio ${(value / baseline).toFixed(2)}x, goal ${goal})`,
  );
}

// Runs `subject` and `baseline` alternately `runs` times each after one
// warm-up of each; every run answers its own measurement. Alternating lets
// drift in the machine's speed affect both alike.
export async function alternate<T>(
  runs: number,
  subject: () => Promise<T>,
  baseline: () => Promise<T>,
): Promise<{ subject: T[]; baseline: T[] }> {
  await subject();
  await baseline();
  const measured = { subject: [] as T[], baseline: [] as T[] };
  for (let run = 0; run < runs; run += 1) {
    measured.subject.push(await subject());
    measured.baseline.push(await baseline());
  }
  return measured;
}
