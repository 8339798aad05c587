#!/usr/bin/env bash
# Every folder includes only from the folders below it (the data bank and the formula side by
# side over the model, neither seeing the other; the windows' presenters over the flows, which
# never see a window; print/ draws with Qt GUI for ui/ and cli/), and the layers under print/
# include no Qt: with static libraries an include that runs back up links only by chance.
#
#   tests/layers/check-layers.sh SOURCE-DIR
set -u
cd "$1" || exit 2

# folder | the include prefixes it must not use
rules=(
    "core/model|core/databank/ core/formula/ core/presenters/ documents/ commands/ print/ ui/ cli/ app/"
    "core/databank|core/formula/ core/presenters/ documents/ commands/ print/ ui/ cli/ app/"
    "core/formula|core/databank/ core/presenters/ documents/ commands/ print/ ui/ cli/ app/"
    "core/presenters|print/ ui/ cli/ app/"
    "documents|core/presenters/ commands/ print/ ui/ cli/ app/"
    "commands|core/presenters/ print/ ui/ cli/ app/"
    "print|core/presenters/ ui/ cli/ app/"
    "cli|core/presenters/ ui/ app/"
    "ui|cli/ app/"
)
bad=0
for rule in "${rules[@]}"; do
    folder=${rule%%|*}
    for prefix in ${rule#*|}; do
        if hits=$(grep -rn --include='*.h' --include='*.cpp' "^#include \"$prefix" "$folder"); then
            echo "$folder includes $prefix:"; echo "$hits"; bad=1
        fi
    done
done
for folder in core documents commands; do
    if hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include <Q' "$folder"); then
        echo "$folder includes Qt:"; echo "$hits"; bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "every include runs one way"
exit "$bad"
