#include "terminal/model/ansi/handler.h"

namespace kivo::terminal::model::ansi {

void Handler::end_synchronized_update() {
    unset_mode(Mode{Mode::Kind::SyncOutput});
}

}  // namespace kivo::terminal::model::ansi
