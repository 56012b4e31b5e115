// The results of a search in order: score first, then favourites, then the
// items' own order (recent use). Scores are small whole numbers, so the
// order comes from counting them, in time linear in the items searched.
import type { Resource } from "../library/resource-record";
import { canMatchWithTypos, itemScore, searchEntry, searchWords, type SearchEntry } from "./match";
import type { SearchQuery } from "./query";

// The items searched and what was prepared for each, side by side: a
// keystroke reads each item's entry by its position instead of looking it up.
export interface SearchSpace {
  items: readonly Resource[];
  entries: readonly SearchEntry[];
}

export function searchSpace(items: readonly Resource[]): SearchSpace {
  return { items, entries: items.map(searchEntry) };
}

export interface Ranking {
  // The results, best first.
  ranked: Resource[];
  // The positions of the results that matched every word without a typing
  // mistake, in order: where a search that asks for more looks.
  exactMatches: Int32Array;
}

function scored(space: SearchSpace, positions: Int32Array | null, query: SearchQuery, typos: boolean): Ranking {
  const count = positions ? positions.length : space.items.length;
  const words = searchWords(query, typos);
  // Twice the score, plus one for a favourite: a favourite wins a tie.
  const keys = new Int32Array(count);
  const matches = new Int32Array(count);
  let matched = 0;
  let highest = 0;
  for (let index = 0; index < count; index += 1) {
    const at = positions ? positions[index]! : index;
    const item = space.items[at]!;
    const score = itemScore(item, space.entries[at]!, query, words);
    if (score === 0) continue;
    const key = score * 2 + (item.favorite === true ? 1 : 0);
    keys[index] = key;
    matches[matched] = at;
    matched += 1;
    if (key > highest) highest = key;
  }
  const starts = new Int32Array(highest + 2);
  for (const key of keys) if (key > 0) starts[highest - key + 1]! += 1;
  for (let slot = 1; slot < starts.length; slot += 1) starts[slot]! += starts[slot - 1]!;
  const ranked = new Array<Resource>(matched);
  keys.forEach((key, index) => {
    if (key > 0) ranked[starts[highest - key]!++] = space.items[positions ? positions[index]! : index]!;
  });
  return { ranked, exactMatches: typos ? new Int32Array(0) : matches.slice(0, matched) };
}

// `pool` holds the positions where exact matches can be (a previous
// search's results may narrow it; null for every item); every item is
// searched again for typing mistakes only when no item matches exactly.
export function rankItems(space: SearchSpace, pool: Int32Array | null, query: SearchQuery): Ranking {
  const exact = scored(space, pool, query, false);
  if (exact.ranked.length > 0 || !canMatchWithTypos(query)) return exact;
  return scored(space, null, query, true);
}
