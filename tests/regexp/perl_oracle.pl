#!/usr/bin/perl
# Reference results for the pattern services, computed by Perl on byte strings.
#
# Each input line is one case, fields separated by tabs, texts hex-encoded:
#   KIND  hex(pattern)  flags  hex(replacement)  hex(target)  limit
# KIND is M (match), S (substitution) or P (split). One output line per case:
#   M: 0 | 1 start end group0 group1 ...   (hex; "-" for a group that took no part)
#   S: changed hex(result)
#   P: count hex(piece0) hex(piece1) ...
use strict;
use warnings;
no warnings qw(uninitialized regexp deprecated);
no utf8;
binmode STDIN;
binmode STDOUT;

while (my $line = <STDIN>) {
  chomp $line;
  my ($kind, $re, $flags, $repl, $t, $limit) = split /\t/, $line, -1;
  $_ = pack('H*', $_) for ($re, $repl, $t);
  (my $modifiers = $flags) =~ s/g//g;
  my $qr = length $modifiers ? qr/(?$modifiers)$re/ : qr/$re/;
  if ($kind eq 'M') {
    if ($t =~ $qr) {
      my @groups = map {
        defined $-[$_] ? unpack('H*', substr($t, $-[$_], $+[$_] - $-[$_])) : '-'
      } 0 .. $#+;
      print join("\t", 1, $-[0], $+[0], @groups), "\n";
    } else {
      print "0\n";
    }
  } elsif ($kind eq 'S') {
    # The replacement is Perl's own double-quoted replacement text, written as is.
    my $g = $flags =~ /g/ ? 'g' : '';
    my $n = eval "\$t =~ s/\$qr/$repl/$g";
    die $@ if $@;
    print join("\t", $n ? 1 : 0, unpack('H*', $t)), "\n";
  } else {
    my @pieces = split $qr, $t, $limit;
    print join("\t", scalar(@pieces), map { unpack('H*', $_) } @pieces), "\n";
  }
}
