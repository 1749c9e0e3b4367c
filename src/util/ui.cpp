#include "util/ui.h"

namespace tess {

Answer Message::defaultAnswer() const {
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return defaultSecond ? Answer::Cancel : Answer::Ok;
    case Buttons::YesNo: return defaultSecond ? Answer::No : Answer::Yes;
    }
    return Answer::Ok;
}

}  // namespace tess
