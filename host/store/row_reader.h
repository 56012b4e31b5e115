// Reading every row of a query, with the store's two failure contexts: one
// for starting the query and one for a later row.
#pragma once

#include "bridge/result.h"
#include "store/connection.h"

namespace lumeno {

// Steps `statement` to its end and calls `on_row` for each row; stops at the
// first error of `on_row`, which is returned as it is. A failing first step
// is reported as "`start_context`: …", a failing later step as
// "`row_context`: …".
template <typename OnRow>
Status read_rows(Statement& statement, const char* start_context, const char* row_context,
                 OnRow&& on_row) {
  for (bool first = true;; first = false) {
    Result<bool> row = statement.step();
    if (!row.ok()) return prefixed(first ? start_context : row_context, row.error());
    if (!row.value()) return {};
    Status handled = on_row();
    if (!handled.ok()) return handled;
  }
}

}  // namespace lumeno
