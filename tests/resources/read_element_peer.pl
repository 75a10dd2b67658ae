#!/usr/bin/perl
# The pattern-based markup reader written with Perl's own regular expressions, as a peer for the
# byte scans of ReadElement. Reads cases from stdin ("<length>\n<bytes>" each) and prints one
# line per case: hex(tree) pos hex(messages), or hex("ERR:" message) pos hex(messages).
use strict;
use warnings;
no warnings 'recursion';

binmode STDIN;
binmode STDOUT;

my %bodiless = map { $_ => 1 } qw(class globalvalue link generator cpattern);

sub unescape {
  my ($s) = @_;
  $s =~ s/%3c/</g;
  $s =~ s/%3e/>/g;
  $s =~ s/%22/"/g;
  $s =~ s/%25/%/g;
  return $s;
}

sub set_attr {
  my ($attrs, $name, $value) = @_;
  for my $i (0 .. $#$attrs) {
    my ($n) = split /=/, $attrs->[$i], 2;
    $n = '' unless defined $n;
    if ($n eq $name) { splice @$attrs, $i, 1; last; }
  }
  push @$attrs, "$name=$value";
}

our ($text, $pos, $reported, @messages);

sub read_element {
  my $rest = substr($text, $pos);
  die "Tag Error\n" unless $rest =~ /<[^>]*>/;
  my $tag = $&;
  $pos += $+[0];

  my $self_closing = ($tag =~ /\/>$/);
  $tag =~ /<([\w\d]*)/a;
  my $name = $1;

  my @attrs;
  my $r = $tag;
  while ($r =~ /([\w\d]*)="([^"]*)"/a) {
    my ($n, $v, $end) = ($1, $2, $+[0]);
    $r = substr($r, $end);
    set_attr(\@attrs, $n, unescape(unescape($v)));
  }

  my $el = { name => $name, attrs => \@attrs, texts => [], children => undef };
  return $el if $self_closing || $bodiless{$name};

  $el->{children} = [];
  while (1) {
    my $sub = substr($text, $pos);
    unless ($sub =~ /<[^>]*>/) {
      push @messages, "invalid Tag : $sub" unless $reported;
      $reported = 1;
      $pos = length $text;
      last;
    }
    my ($b, $e, $t) = ($-[0], $+[0], $&);
    push @{ $el->{texts} }, unescape(substr($sub, 0, $b));
    if ($t =~ /^<\/[^>]*>/) {
      $pos += $e;
      last;
    }
    push @{ $el->{children} }, read_element();
  }
  return $el;
}

sub dump_element {
  my ($el) = @_;
  my $out = $el->{name} . '[' . join('|', @{ $el->{attrs} }) . ']';
  $out .= '(' . join('|', @{ $el->{texts} }) . ')' if @{ $el->{texts} };
  $out .= '{' . join(',', map { dump_element($_) } @{ $el->{children} }) . '}'
    if defined $el->{children};
  return $out;
}

local $/ = "\n";
while (defined(my $len = <STDIN>)) {
  chomp $len;
  my $got = 0;
  $text = '';
  while ($got < $len) {
    my $n = read(STDIN, $text, $len - $got, $got);
    die "short input\n" unless $n;
    $got += $n;
  }
  $pos = 0;
  $reported = 0;
  @messages = ();
  my $tree = eval { dump_element(read_element()) };
  $tree = "ERR:$@" unless defined $tree;
  $tree =~ s/\n\z// if $tree =~ /^ERR:/;
  print unpack('H*', $tree), ' ', $pos, ' ', unpack('H*', join("\n", @messages)), "\n";
}
