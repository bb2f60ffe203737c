#pragma once
// Minimum s-t cut of a sparse graph by augmenting paths over two search trees
// that are kept between augmentations (fast on image grids). Capacities are
// integers so that saturation is exact.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace imaging {

class MaxFlow {
 public:
  // edges: how many AddEdge calls to make room for.
  explicit MaxFlow(int nodes, size_t edges = 0);
  // Capacity from the source to node i and from node i to the sink.
  void AddTerminal(int i, int32_t source, int32_t sink);
  // Edge i -> j with capacity cap and j -> i with capacity reverse.
  void AddEdge(int i, int j, int32_t cap, int32_t reverse);
  void Solve();
  // After Solve(): whether node i stays with the source.
  bool SourceSide(int i) const {
    return nodes_[size_t(i)].parent != kNone && !nodes_[size_t(i)].sink;
  }

 private:
  static constexpr int kNone = -1, kTerminal = -2, kOrphan = -3;
  struct Arc {
    int head;
    int next;
    int32_t cap;  // residual; the sister arc is index ^ 1
  };
  struct Node {
    int first = -1;
    int parent = kNone;    // arc to the parent, or a marker
    int64_t residual = 0;  // > 0: from the source, < 0: to the sink
    int stamp = 0;
    int dist = 0;
    bool sink = false;
    bool queued = false;
  };

  void Activate(int i);
  void Augment(int middle);
  void Adopt(int i);
  // Distance from j to its terminal through valid parents, or -1.
  int Origin(int j);

  std::vector<Node> nodes_;
  std::vector<Arc> arcs_;
  std::deque<int> active_;
  std::vector<int> orphans_;
  int time_ = 0;
};

}  // namespace imaging
