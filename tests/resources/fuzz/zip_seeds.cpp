// Seeds of the zip reader's target under the mutation driver: archives made by the zip
// tool, stored and deflated, one and several members, a directory, an archive comment.
// (zip_fuzzer.cpp stays a plain libFuzzer file, which tools/build-zip-fuzzer seeds itself.)
#include "tests/fixture/fuzz.h"
#include "tests/fixture/image.h"

void fuzz::make_seeds(const std::string& dir, const std::string&)
{
    fuzz::require_tool("zip");
    const std::string tree = dir + "/tree";
    fuzz::run_or_fail("mkdir -p " + fixture::sh_quote(tree + "/sub") + " && cd " + fixture::sh_quote(tree) +
                      " && printf 'hello hello hello hello\\n' > recover.msg && seq 1 800 > sub/numbers.txt"
                      " && zip -q -X ../s1.zip recover.msg && zip -q -X -0 ../s2.zip recover.msg sub/numbers.txt"
                      " && zip -q -X -r ../s3.zip recover.msg sub"
                      " && echo a comment | zip -q -X -z ../s4.zip sub/numbers.txt && cd .. && rm -r tree");
}
