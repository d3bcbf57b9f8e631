/*
 * Picks the last step whose start the cost reaches, which relies on kCostScale ascending: 10 gives
 * "another colour".
 */
#include "text/cost_scale.h"

namespace tintwarden::cli {

std::string_view cost_word(double cost) {
    std::string_view word = kCostScale[0].word;
    for (const CostStep &step : kCostScale) {
        if (cost >= step.from) {
            word = step.word;
        }
    }
    return word;
}

}  // namespace tintwarden::cli
