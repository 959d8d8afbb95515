/*
 * Holds the model's out-of-line members: the joined text of a row's lines, the summary row's
 * message, and data source construction.
 */
#include "Model.h"

namespace cv {

std::string TRow::AllLinesCombined() const {
    std::string out;
    for (size_t i = 0; i < FC.Message.size(); ++i) {
        if (i > 0)
            out += " - ";
        out += FC.Message[i];
    }
    return out;
}

// For example, 1 gives "1 more severe message" and 3 gives "3 more severe messages".
std::string MoreSevereMessagesText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " more severe message" : " more severe messages");
}

TDataSource::TDataSource(TDataSourceType type, std::string name)
    : FName(std::move(name)), FDataSourceType(type) {
    ClearSearchState();
}

void TDataSource::ClearSearchState() {
    FTaggedCountInitialized = false;
    FTaggedCount = 0;
    FFindString.clear();
    FForceRetagging = false;
}

} // namespace cv
