/*
 * Computes a minimum cut by growing a source tree and a sink tree from the nodes with terminal
 * capacity, joining them through an arc with residual capacity and pushing the bottleneck flow
 * along the joined path. Solve grows the tree of the node at the head of the active queue until
 * one of its arcs reaches the other tree. Augment then pushes flow and turns nodes whose parent
 * arc or terminal link ran dry into orphans. Adopt re-attaches each orphan or frees it. Arcs come
 * in sister pairs (index ^ 1) chained into per-node lists, and time_ marks the nodes whose way to
 * the terminal was confirmed during the current orphan pass.
 */
#include "max_flow.h"

#include <algorithm>
#include <limits>

namespace imaging {

MaxFlow::MaxFlow(int nodes, size_t edges) : nodes_(size_t(nodes)) {
  arcs_.reserve(2 * edges);
}

void MaxFlow::AddTerminal(int i, int32_t source, int32_t sink) {
  // Only the net capacity is kept, in 64 bits so the difference of two int32 values cannot
  // overflow; source 5 and sink 3 give residual 2, and repeated calls add up.
  nodes_[size_t(i)].residual += int64_t(source) - sink;
}

void MaxFlow::AddEdge(int i, int j, int32_t cap, int32_t reverse) {
  const int a = int(arcs_.size());
  // Both arcs go to the front of their tail's list; a is always even because arcs are pushed in
  // pairs, so a leaves i, a + 1 leaves j, and each arc finds its sister with index ^ 1.
  arcs_.push_back({j, nodes_[size_t(i)].first, cap});
  arcs_.push_back({i, nodes_[size_t(j)].first, reverse});
  nodes_[size_t(i)].first = a;
  nodes_[size_t(j)].first = a + 1;
}

void MaxFlow::Activate(int i) {
  // The queued flag keeps a node from being queued twice; it is cleared only when the node leaves
  // the head of the queue.
  if (!nodes_[size_t(i)].queued) {
    nodes_[size_t(i)].queued = true;
    active_.push_back(i);
  }
}

void MaxFlow::Solve() {
  // Every node with net terminal capacity becomes a root: positive residual roots the source tree,
  // negative the sink tree, and roots get distance 1.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    if (n.residual != 0) {
      n.parent = kTerminal;
      n.sink = n.residual < 0;
      n.dist = 1;
      Activate(int(i));
    }
  }
  while (!active_.empty()) {
    const int i = active_.front();
    // A node freed by Adopt after it was queued is dropped here.
    if (nodes_[size_t(i)].parent == kNone) {
      nodes_[size_t(i)].queued = false;
      active_.pop_front();
      continue;
    }
    // Grow the tree of i by one layer; stop at the first arc into the other tree.
    int middle = -1;
    const bool sinkTree = nodes_[size_t(i)].sink;
    for (int a = nodes_[size_t(i)].first; a >= 0; a = arcs_[size_t(a)].next) {
      // Growth needs capacity in the direction flow would take: out of i in the source tree (arc
      // a), into i in the sink tree (its sister).
      if ((sinkTree ? arcs_[size_t(a ^ 1)].cap : arcs_[size_t(a)].cap) == 0)
        continue;
      const int j = arcs_[size_t(a)].head;
      Node& nj = nodes_[size_t(j)];
      if (nj.parent == kNone) {
        nj.sink = sinkTree;
        // A node's parent field holds the arc from the node to its parent, here a ^ 1, whose head
        // is i.
        nj.parent = a ^ 1;
        nj.stamp = nodes_[size_t(i)].stamp;
        nj.dist = nodes_[size_t(i)].dist + 1;
        Activate(j);
      } else if (nj.sink != sinkTree) {
        // middle is always the arc from the source-tree endpoint to the sink-tree endpoint,
        // whichever tree i is in.
        middle = sinkTree ? (a ^ 1) : a;
        break;
      } else if (nj.stamp <= nodes_[size_t(i)].stamp && nj.dist > nodes_[size_t(i)].dist) {
        // A shorter way to the terminal.
        nj.parent = a ^ 1;
        nj.stamp = nodes_[size_t(i)].stamp;
        nj.dist = nodes_[size_t(i)].dist + 1;
      }
    }
    // Without a path, i's arcs are exhausted and it leaves the queue; after an augmentation i
    // stays and is scanned again from its first arc.
    if (middle < 0) {
      nodes_[size_t(i)].queued = false;
      active_.pop_front();
      continue;
    }
    // After the increment no node carries the new stamp, so none counts as checked for this orphan
    // pass yet.
    ++time_;
    Augment(middle);
    // Orphans are adopted in LIFO order until none remain, so both trees are whole again before
    // growth resumes.
    while (!orphans_.empty()) {
      const int o = orphans_.back();
      orphans_.pop_back();
      Adopt(o);
    }
    // i stays at the head of the queue while it still has arcs to explore.
  }
}

void MaxFlow::Augment(int middle) {
  // Bottleneck along source ... tail(middle) -> head(middle) ... sink.
  int64_t f = arcs_[size_t(middle)].cap;
  // The source half starts at middle's tail, the head of its sister, and climbs through parents;
  // flow there runs from parent to child, along the sister p ^ 1 of each parent arc.
  int k = arcs_[size_t(middle ^ 1)].head;
  for (;;) {
    const int p = nodes_[size_t(k)].parent;
    if (p == kTerminal)
      break;
    f = std::min<int64_t>(f, arcs_[size_t(p ^ 1)].cap);
    k = arcs_[size_t(p)].head;
  }
  // Example: middle capacity 7, source-side arcs 4 and 9, source root residual 5, sink-side arc 6
  // and sink root residual -3 give a push of 3.
  f = std::min(f, nodes_[size_t(k)].residual);
  k = arcs_[size_t(middle)].head;
  for (;;) {
    const int p = nodes_[size_t(k)].parent;
    if (p == kTerminal)
      break;
    f = std::min<int64_t>(f, arcs_[size_t(p)].cap);
    k = arcs_[size_t(p)].head;
  }
  f = std::min(f, -nodes_[size_t(k)].residual);

  // f never exceeds middle's int32 capacity, so the narrowing keeps its value.
  const int32_t push = int32_t(f);
  arcs_[size_t(middle)].cap -= push;
  arcs_[size_t(middle ^ 1)].cap += push;
  k = arcs_[size_t(middle ^ 1)].head;
  for (;;) {
    Node& n = nodes_[size_t(k)];
    const int p = n.parent;
    if (p == kTerminal) {
      n.residual -= push;
      if (n.residual == 0)
        n.parent = kOrphan, orphans_.push_back(k);
      break;
    }
    arcs_[size_t(p ^ 1)].cap -= push;
    arcs_[size_t(p)].cap += push;
    if (arcs_[size_t(p ^ 1)].cap == 0)
      n.parent = kOrphan, orphans_.push_back(k);
    k = arcs_[size_t(p)].head;
  }
  k = arcs_[size_t(middle)].head;
  for (;;) {
    Node& n = nodes_[size_t(k)];
    const int p = n.parent;
    if (p == kTerminal) {
      n.residual += push;
      if (n.residual == 0)
        n.parent = kOrphan, orphans_.push_back(k);
      break;
    }
    arcs_[size_t(p)].cap -= push;
    arcs_[size_t(p ^ 1)].cap += push;
    if (arcs_[size_t(p)].cap == 0)
      n.parent = kOrphan, orphans_.push_back(k);
    k = arcs_[size_t(p)].head;
  }
}

int MaxFlow::Origin(int j) {
  int d = 0, k = j;
  for (;;) {
    const Node& n = nodes_[size_t(k)];
    // A node stamped in this pass already holds a checked distance, so the walk adds it and stops.
    if (n.stamp == time_) {
      d += n.dist;
      break;
    }
    if (n.parent == kTerminal) {
      // A root counts 1, matching the distance Solve gives roots.
      d += 1;
      break;
    }
    if (n.parent == kOrphan || n.parent == kNone)
      return -1;
    ++d;
    k = arcs_[size_t(n.parent)].head;
  }
  // Stamp the walked path with its distances.
  for (k = j; nodes_[size_t(k)].stamp != time_;) {
    Node& n = nodes_[size_t(k)];
    n.stamp = time_;
    n.dist = d--;
    if (n.parent == kTerminal)
      break;
    k = arcs_[size_t(n.parent)].head;
  }
  return nodes_[size_t(j)].dist;
}

void MaxFlow::Adopt(int i) {
  Node& n = nodes_[size_t(i)];
  const bool sinkTree = n.sink;
  // Among neighbours in the same tree with capacity toward i's side and a checked way to the
  // terminal, the one nearest its terminal wins; ties keep the first in the list.
  int best = -1, bestDist = std::numeric_limits<int>::max();
  for (int a = n.first; a >= 0; a = arcs_[size_t(a)].next) {
    // Flow must be able to pass from the new parent to i (source tree) or on.
    if ((sinkTree ? arcs_[size_t(a)].cap : arcs_[size_t(a ^ 1)].cap) == 0)
      continue;
    const int j = arcs_[size_t(a)].head;
    if (nodes_[size_t(j)].sink != sinkTree || nodes_[size_t(j)].parent == kNone)
      continue;
    const int d = Origin(j);
    if (d >= 0 && d < bestDist)
      best = a, bestDist = d;
  }
  if (best >= 0) {
    // best is the arc from i to its new parent, the same convention growth uses.
    n.parent = best;
    n.stamp = time_;
    n.dist = bestDist + 1;
    return;
  }
  // No way back to the terminal: i becomes free; its children become orphans
  // and the neighbours that could reach it again become active.
  n.parent = kNone;
  for (int a = n.first; a >= 0; a = arcs_[size_t(a)].next) {
    const int j = arcs_[size_t(a)].head;
    Node& nj = nodes_[size_t(j)];
    if (nj.sink != sinkTree || nj.parent == kNone)
      continue;
    // A neighbour is activated only when its arc toward i has capacity, so that growing it again
    // can bring i back into the tree.
    if ((sinkTree ? arcs_[size_t(a)].cap : arcs_[size_t(a ^ 1)].cap) > 0)
      Activate(j);
    // Children are found by the head of their parent arc; negative markers are skipped.
    if (nj.parent >= 0 && arcs_[size_t(nj.parent)].head == i)
      nj.parent = kOrphan, orphans_.push_back(j);
  }
}

}  // namespace imaging
