// The table packed from tests/fixtures/assets at build time, linked into the unit tests only.
#pragma once

#include "assets/assets_table.h"

namespace vostral::assets {

[[nodiscard]] const PackedTableData& fixture_table_data();

} // namespace vostral::assets
