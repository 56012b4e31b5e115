// The results of a search in order: score first, then favourites, then the
// pool's own order (recent use). Scores are small whole numbers, so the
// order comes from counting them, in time linear in the pool.
import type { Resource } from "../library/resource-record";
import { canMatchWithTypos, itemScore, searchWords } from "./match";
import type { SearchQuery } from "./query";

export interface Ranking {
  // The results, best first.
  ranked: Resource[];
  // The results that matched every word without a typing mistake, in the
  // pool's order: the pool for a search that asks for more.
  exactMatches: Resource[];
}

function inOrder(pool: readonly Resource[], keys: Int32Array, highest: number): Resource[] {
  const counts = new Int32Array(highest + 2);
  for (const key of keys) if (key > 0) counts[highest - key + 1]! += 1;
  for (let at = 1; at < counts.length; at += 1) counts[at]! += counts[at - 1]!;
  const ranked = new Array<Resource>(counts[counts.length - 1]!);
  keys.forEach((key, index) => {
    if (key > 0) ranked[counts[highest - key]!++] = pool[index]!;
  });
  return ranked;
}

function scored(pool: readonly Resource[], query: SearchQuery, typos: boolean): Ranking {
  // Twice the score, plus one for a favourite: a favourite wins a tie.
  const keys = new Int32Array(pool.length);
  const matches: Resource[] = [];
  const words = searchWords(query, typos);
  let highest = 0;
  pool.forEach((item, index) => {
    const score = itemScore(item, query, words);
    if (score === 0) return;
    const key = score * 2 + (item.favorite === true ? 1 : 0);
    keys[index] = key;
    matches.push(item);
    if (key > highest) highest = key;
  });
  return { ranked: inOrder(pool, keys, highest), exactMatches: typos ? [] : matches };
}

// `pool` is where exact matches can be (a previous search's results may
// narrow it); `everything` is searched again for typing mistakes only when
// no item matches exactly.
export function rankItems(pool: readonly Resource[], everything: readonly Resource[], query: SearchQuery): Ranking {
  const exact = scored(pool, query, false);
  if (exact.ranked.length > 0 || !canMatchWithTypos(query)) return exact;
  return scored(everything, query, true);
}
