#include "engine/engine_state.h"

namespace rivadov {

EngineState& GetEngineState() {
  static EngineState* state = new EngineState();  // workers may outlive main()
  return *state;
}

}  // namespace rivadov
