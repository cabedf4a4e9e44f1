# Sourced by the release tools: the checkout they belong to, and the one test of whether a path
# lies inside it, where a copy of the tree, a commit or a build could take a file along.
checkout=$(cd "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)

# inside_checkout PATH: whether PATH, its links resolved, is the checkout or lies inside it.
inside_checkout() {
  local path
  path=$(realpath -m -- "$1")
  [ "$path" = "$checkout" ] || [[ $path == "$checkout"/* ]]
}
