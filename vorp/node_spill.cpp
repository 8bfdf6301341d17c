// Temporary stand-ins until the write path lands.
#include "vorp/fatal.h"
#include "vorp/node.h"

namespace vorp {

// fatal ends the process, so nothing is returned here and no caller gets an Error to handle.
std::vector<Node*> Node::split(size_t) { fatal("split: not built yet"); }
std::pair<Node*, Node*> Node::splitTwo(size_t) { fatal("splitTwo: not built yet"); }
std::pair<size_t, size_t> Node::splitIndex(size_t) const { fatal("splitIndex: not built yet"); }
Error Node::spill() { fatal("Node::spill: not built yet"); }
void Node::rebalance() { fatal("Node::rebalance: not built yet"); }
// Returns normally and leaves the node as it was.
void Node::dereference() {}

}  // namespace vorp
