/*
 * Holds the fixed top-up catalogue, built once on first use, and finds an operator by id across
 * every country.
 */
#include "sim/topup_catalogue.h"

namespace talvo::sim {

const std::vector<CatalogueCountry>& topUpCatalogue() {
    // Listed out of name order on purpose: the phone sorts them.
    static const std::vector<CatalogueCountry> catalogue = {
        {{977, "Nepal"}, {{{30, "Ncell"}, {{1, "Prepaid"}}}}},
        {{880, "Bangladesh"},
         {{{11, "Robi"}, {}},
          {{10, "Grameenphone"}, {{2, "Postpaid"}, {1, "Prepaid"}}},
          {{12, "Banglalink"}, {{1, "Prepaid"}}}}},
        {{91, "India"}, {{{20, "Airtel"}, {{1, "Prepaid"}}}}},
    };
    return catalogue;
}

const CatalogueOperator* findCatalogueOperator(std::uint16_t id) {
    // Searched in listed order; the first operator with that id is returned.
    for (const CatalogueCountry& country : topUpCatalogue())
        for (const CatalogueOperator& op : country.operators)
            if (op.entry.id == id) return &op;
    return nullptr;
}

}  // namespace talvo::sim
