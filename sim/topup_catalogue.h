#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the substitute top-up server sells: a few countries, their mobile operators and the
// operators' service types. One operator has no service types.
namespace talvo::sim {

struct CatalogueEntry {
    std::uint16_t id = 0;
    std::string name;
};

struct CatalogueOperator {
    CatalogueEntry entry;
    std::vector<CatalogueEntry> serviceTypes;
};

struct CatalogueCountry {
    CatalogueEntry entry;
    std::vector<CatalogueOperator> operators;
};

const std::vector<CatalogueCountry>& topUpCatalogue();
// The operator of that id in any country; null when there is none.
const CatalogueOperator* findCatalogueOperator(std::uint16_t id);

}  // namespace talvo::sim
