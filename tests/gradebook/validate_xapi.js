// Validates every line of a JSON Lines file as an xAPI statement with the validation library
// of a learning record store. Usage: node validate_xapi.js LIBRARY FILE. Prints "N valid" and
// exits 0, or prints each invalid line's number and warnings and exits 1.
const validate = require(process.argv[2]).default;
const lines = require('fs').readFileSync(process.argv[3], 'utf8').split('\n');
let invalid = 0, count = 0;
lines.forEach((line, i) => {
    if (line.length === 0)
        return;
    ++count;
    let warnings;
    try {
        warnings = validate(JSON.parse(line));
    } catch (e) {
        warnings = [String(e)];
    }
    if (warnings.length) {
        ++invalid;
        console.log(`line ${i + 1}: ${JSON.stringify(warnings)}`);
    }
});
if (invalid === 0)
    console.log(`${count} valid`);
process.exit(invalid ? 1 : 0);
