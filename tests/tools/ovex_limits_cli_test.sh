#!/usr/bin/env bash
# The built ovex-limits on the sample database (found beside the tool, as
# after installation), checked as a user would: exit codes, JSON read with jq,
# CSV, the SVG plot read with xmllint, and a failure's text on stderr.
#   ovex_limits_cli_test.sh TOOL GENERATOR GROUP
# GROUP is one of: exit_codes json csv plot failures
set -uo pipefail
tool=$1
generator=$2
group=$3
jet_fixtures=$(cd "$(dirname "$0")/../fixtures/jet" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The request of the README: FSS downlink at 10950 MHz, 36 MHz wide, on 2024-01-15.
readme_request=(--direction down --service FSS --frequency 10950 --bandwidth 36000000 --date 2024-01-15)

# expect_exit CODE ARGS...: runs the tool and checks its exit code.
expect_exit() {
    local want=$1
    shift
    "$tool" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "exit $got, expected $want: ovex-limits $* ($(head -c 300 "$work/err"))"
}

# expect_jq FILTER EXPECTED: the JSON in $work/out gives EXPECTED (compact).
expect_jq() {
    local got
    got=$(jq -c "$1" "$work/out" 2>&1)
    [ "$got" = "$2" ] || fail "jq '$1' gave $got, expected $2"
}

# The tables of the small databases below; a test may replace it.
default_schema='CREATE TABLE RF_OVEX_MASK (RULE_ID INTEGER, RR_REFERENCE TEXT, RULE_TYPE TEXT,
    VALID_FROM DATE, VALID_TO DATE, MASK_ID INTEGER, MASK_ARGMT INTEGER, FREQ_MIN REAL,
    FREQ_MAX REAL, RR_REGION TEXT, RR_SERVICE TEXT, LINK_DIRECTION TEXT, RF_DIAM REAL,
    RF_BAND_WDTH REAL, RF_PATTERN TEXT, RF_PATTERN_RR TEXT);
CREATE TABLE OVEX_TIME (MASK_ID INTEGER, MASK_STEP INTEGER, OVEX REAL, TIME_PERCENT REAL);'

# A small limits database built with the sample generator from a schema and
# CSV texts (printf %b escapes). make_db NAME SCHEMA TABLE=CSV...
make_db() {
    local name=$1 schema=$2
    shift 2
    local dir="$work/$name.src"
    mkdir -p "$dir"
    printf '%s\n' "$schema" >"$dir/schema.sql"
    local spec
    for spec in "$@"; do
        printf '%b' "${spec#*=}" >"$dir/${spec%%=*}.csv"
    done
    "$generator" "$dir/schema.sql" "$dir" "$work/$name.sqlite" || fail "fixture $name not built"
}
mask_header='RULE_ID,RR_REFERENCE,RULE_TYPE,VALID_FROM,VALID_TO,MASK_ID,MASK_ARGMT,FREQ_MIN,FREQ_MAX,RR_REGION,RR_SERVICE,LINK_DIRECTION,RF_DIAM,RF_BAND_WDTH,RF_PATTERN,RF_PATTERN_RR\n'

# One mask whose reference holds the Latin-1 byte E9 (not UTF-8), one step.
make_latin1_db() {
    make_db latin1 "$default_schema" \
        "RF_OVEX_MASK=${mask_header}1,R\0351f,x,,,7,0,10900,11000,1,FSS,down,,,,\n" \
        "OVEX_TIME=MASK_ID,MASK_STEP,OVEX,TIME_PERCENT\n7,1,-150,50\n"
}

case "$group" in
exit_codes)
    # code | arguments
    while IFS='|' read -r code args; do
        [ -z "$code" ] && continue
        # shellcheck disable=SC2086
        expect_exit "$code" $args
    done <<EOF
0|extract ${readme_request[*]}
0|extract ${readme_request[*]} --exam 2 --selection 1800
0|extract --direction down --service FSS --frequency 10950 --bandwidth 36000000 --date 20240115
1|extract --direction down --service FSS --frequency 5000 --bandwidth 1000000 --date 2024-01-15
1|extract --direction is --service BSS --frequency 10950 --bandwidth 36000000 --date 2024-01-15
0|latitude 60
0|latitude -45
0|service EC
0|service tc
1|service ZZ
0|tables
2|
2|nosuchcommand
2|extract --direction down --frequency 10950 --bandwidth 36000000 --date 2024-01-15
2|extract ${readme_request[*]/FSS/fss}
2|extract ${readme_request[*]/down/sideways}
2|extract ${readme_request[*]/2024-01-15/2024-02-30}
2|extract ${readme_request[*]/2024-01-15/15.01.2024}
2|extract ${readme_request[*]} --exam 4
2|extract ${readme_request[*]} --selection 1800
2|extract ${readme_request[*]/36000000/-1}
2|latitude 90.5
2|latitude north
2|service ABC
2|plot ${readme_request[*]}
2|convert only-one-argument.mdb
2|extract ${readme_request[*]/2024-01-15/0099-12-31}
2|extract ${readme_request[*]/2024-01-15/00010101}
0|extract ${readme_request[*]/2024-01-15/0100-01-01}
2|latitude nan
2|latitude -nan
EOF
    # An empty word (an unset variable in a script) never stands for a default.
    expect_exit 2 tables --db ""
    grep -q -- "--db: must not be empty" "$work/err" || fail "--db '': $(cat "$work/err")"
    expect_exit 2 extract "${readme_request[@]}" --db ""
    expect_exit 2 plot "${readme_request[@]}" --output ""
    expect_exit 2 convert "" "$work/out.sqlite"
    for sub in "" extract plot latitude service tables convert; do
        # shellcheck disable=SC2086
        expect_exit 0 $sub --help
        grep -q "Usage:" "$work/out" || fail "no usage text for '$sub --help'"
    done
    # Nothing found also when no band of mask 75 covers the latitude.
    make_db nobands 'CREATE TABLE OVEX_SPECIAL_CASES (MASK_ID INTEGER, MASK_STEP INTEGER,
        OVEX REAL, ADJUST_FACT REAL, ES_LAT_MIN REAL, ES_LAT_MAX REAL);' \
        'OVEX_SPECIAL_CASES=MASK_ID,MASK_STEP,OVEX,ADJUST_FACT,ES_LAT_MIN,ES_LAT_MAX\n75,1,-150,0.2,40,50\n'
    expect_exit 0 latitude 45 --db "$work/nobands.sqlite"
    expect_exit 1 latitude 30 --db "$work/nobands.sqlite" --format json
    expect_jq '.' '{"latitude":30,"limit":null}'
    ;;

json)
    expect_exit 0 extract "${readme_request[@]}" --format json
    expect_jq '.count' '10'
    expect_jq '[.masks[].maskId]' '[1,2,3,4,71,72,75,82,150,151]'
    # Time-table mask: steps in MASK_STEP order with only the two time fields.
    expect_jq '.masks[0] | [.rfDiam, .validFrom, .validTo, .nbSteps, (.steps | length)]' '[0.6,null,null,7,7]'
    expect_jq '.masks[0].steps[2]' '{"ovexValue":-170.8,"timePercent":99}'
    # Special-case mask: all seventeen step fields, missing ones null, the
    # step's rfDiam as stored; the mask's NULL RF_DIAM as null, not -99999.
    expect_jq '.masks[7] | [.maskId, .validFrom, .validTo, .maskArgmt, .rfDiam]' '[82,20051231,null,2,null]'
    expect_jq '.masks[7].steps[0] | [length, .ovexValue, .rfDiam, .gsoMaxInclin, .adjustFact]' '[17,-161.25,300,2.5,null]'
    # The day decides which of two dated masks applies.
    expect_exit 0 extract "${readme_request[@]/2024-01-15/2005-12-30}" --format json
    expect_jq '[.masks[].maskId | select(. == 81 or . == 82)]' '[81]'
    # Examinations: the selection value picks one mask of a pair.
    while IFS='|' read -r exam selection ids; do
        expect_exit 0 extract "${readme_request[@]}" --exam "$exam" ${selection:+--selection "$selection"} --format json
        expect_jq '[.masks[].maskId]' "$ids"
    done <<'EOF'
2|1800|[150]
2|2500|[150]
2|2500.5|[151]
2||[150,151]
1|2500.5|[1,2,3,4,71,72,75,82]
EOF
    expect_exit 1 extract "${readme_request[@]/10950/5000}" --format json
    expect_jq '.' '{"count":0,"masks":[]}'
    # latitude | limit
    while IFS='|' read -r latitude limit; do
        expect_exit 0 latitude "$latitude" --format json
        expect_jq '.' "{\"latitude\":$latitude,\"limit\":$limit}"
    done <<'EOF'
45|-160
60|-162.125
-60|-162.125
0|-160
90|-165.3
EOF
    expect_exit 0 service eb --format json
    expect_jq '.' '{"stationClass":"eb","servCode":"BSS"}'
    expect_exit 1 service ZZ --format json
    expect_jq '.servCode' 'null'
    expect_exit 0 tables --format json
    expect_jq '[.tables[] | "\(.name)=\(.rows)"]' '["OVEX_SPECIAL_CASES=38","OVEX_TIME=465","RF_OVEX_MASK=63","RF_SERVICE_CLASS=3"]'
    # A file is read by what its first bytes say: the sample database under a
    # Jet name or none.
    sample=$("$tool" tables --format json | jq -c .)
    for name in sample.mdb sample; do
        cp "$(dirname "$tool")/../share/OvexLimitsDbAccessLib/sample-limits.sqlite" "$work/$name"
        expect_exit 0 tables --db "$work/$name" --format json
        [ "$(jq -c . "$work/out")" = "$sample" ] || fail "tables of the sample as $name: $(cat "$work/out")"
    done
    # Jet and Access 2007 and later files likewise, under another name or
    # none; a copy converted from each holds the same tables. Row counts as
    # mdb-count gives them. file | name it is given | tables
    public=$jet_fixtures/../jet-public
    while IFS='|' read -r source name tables; do
        cp "$source" "$work/$name"
        for db in "$work/$name" "$work/$name.sqlite"; do
            [ "$db" = "$work/$name" ] || expect_exit 0 convert "$work/$name" "$db"
            expect_exit 0 tables --db "$db" --format json
            expect_jq '[.tables[] | "\(.name)=\(.rows)"]' "$tables"
        done
    done <<EOF
$jet_fixtures/DateTestDatabase.mdb|dates.accdb|["DateTest=6"]
$jet_fixtures/DateTestDatabase.mdb|dates|["DateTest=6"]
$public/jackcess__V2010_testEmoticonsV2010.accdb|emoticons.accdb|["data=80"]
$public/jackcess__V2010_testEmoticonsV2010.accdb|emoticons.mdb|["data=80"]
$public/jackcess__V2010_testEmoticonsV2010.accdb|emoticons|["data=80"]
EOF
    # A SQL Server data file under another name, and its converted copy: the
    # tables of the membership schema that its published install script makes.
    cp "$jet_fixtures/../mdf/aspnetdb-c29m.mdf" "$work/aspnet.dat"
    for db in "$work/aspnet.dat" "$work/aspnet.sqlite"; do
        [ "$db" = "$work/aspnet.dat" ] || expect_exit 0 convert "$work/aspnet.dat" "$db"
        expect_exit 0 tables --db "$db" --format json
        expect_jq '[.tables[].name] | sort' '["aspnet_Applications","aspnet_Membership","aspnet_Profile","aspnet_Roles","aspnet_SchemaVersions","aspnet_Users","aspnet_UsersInRoles"]'
    done
    # Protected files are refused with the reason.
    expect_exit 3 tables --db "$public/mdb-reader__encryption_data_office-agile-4.2.accdb"
    grep -q "is encrypted and cannot be opened without its password" "$work/err" || fail "encrypted: $(cat "$work/err")"
    expect_exit 3 convert "$public/mdb-reader__password_data_V2003_with-password.mdb" "$work/locked.sqlite"
    grep -q "is password-protected" "$work/err" || fail "password: $(cat "$work/err")"
    [ ! -e "$work/locked.sqlite" ] || fail "a protected file was converted"
    # A text that is not UTF-8 (a Latin-1 byte) still gives a JSON document,
    # the byte as U+FFFD.
    make_latin1_db
    expect_exit 0 extract "${readme_request[@]}" --db "$work/latin1.sqlite" --format json
    expect_jq '.masks[0].rrReference' $'"R\xef\xbf\xbdf"'
    ;;

csv)
    expect_exit 0 extract "${readme_request[@]}" --format csv
    header=$(head -1 "$work/out")
    [[ $header == maskId,rrReference,ruleType,validFrom,validTo,maskArgmt,*,step,step.ovexValue,step.timePercent,step.adjustFact,* ]] ||
        fail "csv header: $header"
    # One line per step of the ten masks, after the header.
    steps=$("$tool" extract "${readme_request[@]}" --format json | jq '[.masks[].nbSteps] | add')
    [ "$(($(wc -l <"$work/out") - 1))" -eq "$steps" ] || fail "csv has $(wc -l <"$work/out") lines for $steps steps"
    grep -qx '1,47 CFR 25.208 Table 1G,single entry,,,0,10700,11700,123,FSS,down,0.6,40,S.1428,S.1428,7,3,-170.8,99,,,,,,,,,,,,,,,' "$work/out" ||
        fail "csv line of mask 1 step 3 missing"
    # A text with a comma or quote is quoted; a mask without steps has one line.
    make_db quoting "$default_schema" \
        "RF_OVEX_MASK=${mask_header}1,\"Ref, \"\"A\"\"\",x,,,7,0,10900,11000,1,FSS,down,,,,\n" \
        "OVEX_TIME=MASK_ID,MASK_STEP,OVEX,TIME_PERCENT\n"
    expect_exit 0 extract "${readme_request[@]}" --db "$work/quoting.sqlite" --format csv
    [ "$(sed -n 2p "$work/out")" = '7,"Ref, ""A""",x,,,0,10900,11000,1,FSS,down,,,,,0,,,,,,,,,,,,,,,,,,' ] ||
        fail "csv quoting: $(sed -n 2p "$work/out")"
    expect_exit 0 latitude 60 --format csv
    [ "$(cat "$work/out")" = $'latitude,limit\n60,-162.125' ] || fail "latitude csv: $(cat "$work/out")"
    ;;

plot)
    svg="$work/masks.svg"
    expect_exit 0 plot "${readme_request[@]}" --output "$svg"
    xmllint --noout "$svg" || fail "plot is not well-formed XML"
    [ "$(grep -c '<g class="mask"' "$svg")" -eq 10 ] || fail "expected one curve group per mask"
    # Every step of mask 1 is a plotted point carrying its values.
    while IFS='|' read -r percent limit; do
        grep -q "data-time-percent=\"$percent\" data-limit=\"$limit\"" "$svg" ||
            fail "point $percent % / $limit not plotted"
    done <<'EOF'
0|-175.4
90|-174
99|-170.8
99.73|-165.3
100|-160
EOF
    grep -q 'Percentage of time' "$svg" && grep -q 'Limit value' "$svg" || fail "axis labels missing"
    grep -q '<g class="legend">' "$svg" && grep -q '>mask 150 47 CFR 25.146(d)<' "$svg" || fail "legend missing"
    # A text that is not UTF-8 still gives well-formed XML.
    make_latin1_db
    expect_exit 0 plot "${readme_request[@]}" --db "$work/latin1.sqlite" --output "$work/latin1.svg"
    xmllint --noout "$work/latin1.svg" || fail "plot of a Latin-1 text is not well-formed XML"
    # "-" is standard output, and no file of that name is made.
    (cd "$work" && exec "$tool" plot "${readme_request[@]}" --output - >"$work/stdout.svg")
    code=$?
    [ "$code" -eq 0 ] || fail "plot --output -: exit $code"
    cmp -s "$work/stdout.svg" "$svg" || fail "plot to standard output differs from the file"
    [ ! -e "$work/-" ] || fail "plot --output - wrote a file named -"
    # Nothing found: exit 1 and no file.
    expect_exit 1 plot "${readme_request[@]/10950/5000}" --output "$work/none.svg"
    [ ! -e "$work/none.svg" ] || fail "a plot was written although nothing was found"
    ;;

failures)
    # A database that cannot be opened: the library's own text reaches stderr
    # through the event-handler library, and the tool says what it tried.
    expect_exit 3 extract "${readme_request[@]}" --db "$work/missing.sqlite"
    grep -q "Could not find file '$work/missing.sqlite'" "$work/err" || fail "no event text on stderr: $(cat "$work/err")"
    grep -q "ovex-limits: cannot open the limits database" "$work/err" || fail "no tool message"
    [ ! -s "$work/out" ] || fail "output written on failure"
    echo "not a database" >"$work/junk.mdf"
    expect_exit 3 latitude 10 --db "$work/junk.mdf"
    [ -s "$work/err" ] || fail "no text on stderr for a junk file"
    # A database without the limits tables: the request fails.
    make_db empty 'CREATE TABLE OVEX_TIME (MASK_ID INTEGER, MASK_STEP INTEGER, OVEX REAL);' \
        'OVEX_TIME=MASK_ID,MASK_STEP,OVEX\n'
    # A value that does not fit the record: the event gives the reason.
    make_db bigid "$default_schema" \
        "RF_OVEX_MASK=${mask_header}1,R,x,,,5000000000,0,10900,11000,1,FSS,down,,,,\n" \
        "OVEX_TIME=MASK_ID,MASK_STEP,OVEX,TIME_PERCENT\n"
    # A query the database refuses: the library's event names the table, and
    # the tool says which request failed.
    # code | stderr text | arguments
    while IFS='|' read -r code text args; do
        # shellcheck disable=SC2086
        expect_exit "$code" $args
        grep -qF -- "$text" "$work/err" || fail "ovex-limits $args: stderr lacks '$text': $(cat "$work/err")"
    done <<EOF
3|no such table: RF_OVEX_MASK CONTEXT: 'Extract_Limits'|extract ${readme_request[*]} --db $work/empty.sqlite
3|ovex-limits: the extraction failed|extract ${readme_request[*]} --db $work/empty.sqlite
3|no such table: OVEX_SPECIAL_CASES CONTEXT: 'CalulationOvexLimitByLatitude'|latitude 10 --db $work/empty.sqlite
3|no such table: RF_SERVICE_CLASS CONTEXT: 'GetServiceCodeFromClassOfStation'|service EC --db $work/empty.sqlite
3|ovex-limits: the service request failed|service EC --db $work/empty.sqlite
3|The value '5000000000' is out of the range of a 32-bit integer. CONTEXT: 'Extract_Limits'|extract ${readme_request[*]} --db $work/bigid.sqlite
2|Unknown subcommand: nosuchcommand|nosuchcommand --db x
2|--bandwidth: must not be negative: -1|extract ${readme_request[*]/36000000/-1}
2|a class of station is 1 or 2 bytes long (two ASCII characters); 'ée' is 3 bytes|service ée
EOF
    # A class of one character of two bytes fits the record: nothing found.
    expect_exit 1 service é
    expect_exit 3 tables --db "$work/missing.sqlite"
    grep -q "Could not find file '$work/missing.sqlite'" "$work/err" || fail "tables: $(cat "$work/err")"
    expect_exit 3 convert "$work/missing.mdb" "$work/out.sqlite"
    # What a file is not, whatever its name says.
    echo "not a database" >"$work/notes.accdb"
    expect_exit 3 tables --db "$work/notes.accdb"
    grep -q "is not a Jet (.mdb), Access (.accdb), SQLite or SQL Server (.mdf) database" "$work/err" ||
        fail "tables of a text file: $(cat "$work/err")"

    # The input is never its own output, under any name.
    cp "$jet_fixtures/DateTestDatabase.mdb" "$work/in.mdb"
    ln -s "$work/in.mdb" "$work/in-link.sqlite"
    for out in "$work/in.mdb" "$work/in-link.sqlite" "$work/./in.mdb"; do
        expect_exit 2 convert "$work/in.mdb" "$out" --force
        grep -q "is the input file" "$work/err" || fail "convert onto itself: $(cat "$work/err")"
        cmp -s "$work/in.mdb" "$jet_fixtures/DateTestDatabase.mdb" || fail "convert replaced its input ($out)"
    done
    # A conversion interrupted at any point leaves no partial copy or journal.
    for signal in INT TERM HUP; do
        for delay in 0.01 0.03 0.06 0.1; do
            rm -f "$work/interrupted.sqlite"
            timeout -s "$signal" "$delay" "$tool" convert "$jet_fixtures/nwind.mdb" \
                "$work/interrupted.sqlite" >/dev/null 2>&1
            leftover=$(find "$work" -name 'interrupted.sqlite.part-*')
            [ -z "$leftover" ] || fail "SIG$signal after ${delay}s left $leftover"
        done
    done
    # An output the library would not open as SQLite is refused before anything is written.
    for out in "$work/copy.db" "$work/copy.mdb" "$work/copy"; do
        expect_exit 2 convert "$work/in.mdb" "$out"
        grep -q "must end in .sqlite or .sqlite3" "$work/err" || fail "convert to $out: $(cat "$work/err")"
        [ ! -e "$out" ] || fail "convert wrote $out"
    done

    # An answer that cannot be written in full is a failure (exit 3, said on
    # stderr): a full device, a closed standard output, a pipe without reader
    # while SIGPIPE is ignored, a file size limit.
    for args in "tables" "latitude 60" "extract ${readme_request[*]} --format json"; do
        # shellcheck disable=SC2086
        "$tool" $args >/dev/full 2>"$work/err"
        code=$?
        [ "$code" -eq 3 ] || fail "$args >/dev/full: exit $code"
        grep -q "ovex-limits: cannot write the answer" "$work/err" || fail "$args >/dev/full: $(cat "$work/err")"
        # shellcheck disable=SC2086
        "$tool" $args >&- 2>"$work/err"
        code=$?
        [ "$code" -eq 3 ] || fail "$args with standard output closed: exit $code"
        rm -f "$work/pipe"
        mkfifo "$work/pipe"
        exec 3<>"$work/pipe" 4>"$work/pipe" 3<&- # a pipe whose reader is gone
        # shellcheck disable=SC2086
        (trap '' PIPE && exec "$tool" $args >&4 2>"$work/err")
        code=$?
        exec 4>&-
        [ "$code" -eq 3 ] || fail "$args into a pipe without reader: exit $code"
    done
    (ulimit -f 1 && trap '' XFSZ && exec "$tool" extract "${readme_request[@]}" --format json >"$work/big.json" 2>"$work/err")
    code=$?
    [ "$code" -eq 3 ] || fail "json over the file size limit: exit $code"
    # A plot that cannot be written leaves no file, and an older plot intact.
    echo "older plot" >"$work/old.svg"
    (ulimit -f 1 && trap '' XFSZ && exec "$tool" plot "${readme_request[@]}" --output "$work/old.svg" 2>"$work/err")
    code=$?
    [ "$code" -eq 3 ] || fail "plot over the file size limit: exit $code"
    grep -q "cannot write '$work/old.svg'" "$work/err" || fail "plot failure: $(cat "$work/err")"
    [ "$(cat "$work/old.svg")" = "older plot" ] || fail "a failed plot replaced the older one"
    # output | the reason given
    while IFS='|' read -r output reason; do
        expect_exit 3 plot "${readme_request[@]}" --output "$output"
        grep -qF "cannot write '$output': $reason" "$work/err" || fail "plot to $output: $(cat "$work/err")"
    done <<EOF
$work/no-such-dir/masks.svg|No such file or directory
$work|Is a directory
EOF
    ls "$work"/*.part-* >/dev/null 2>&1 && fail "a temporary plot file was left behind"
    ;;

*)
    echo "unknown group $group"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$group: $failures failed"
    exit 1
fi
echo "$group: all passed"
