// A rule.
